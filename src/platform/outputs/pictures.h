// Pictures made from the emulated screen and the maps: RGB rows, PNG and PGM bytes.
#pragma once

#include "platform/host.h"

#include <cstdint>
#include <string>
#include <vector>

struct RgbPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // red, green, blue per pixel, row by row
};

// The 320 x 200 screen (0xAARRGGBB pixels) as RGB. Scale 0 keeps 320 x 200;
// scale K gives 320K x 240K, each source pixel K wide, and output row r showing
// source row ((2r + 1) * 200) / (480K): the source row under the centre of r.
void screen_picture(const uint32_t* screen, int scale, RgbPicture& out);
// A picture of palette indices (pixel (x, y) at y * width + x) through a DAC's 256
// entries of 6-bit red, green and blue, as the screen shows them.
void indexed_picture(const uint8_t* indices, int width, int height, const uint8_t* dac,
                     RgbPicture& out);
// Source row shown by output row r of a picture scaled by K (K >= 1).
int scaled_source_row(int r, int scale);

bool encode_png(const RgbPicture& picture, std::vector<uint8_t>& out, std::string& error);
// An 8-bit binary PGM of width x height bytes.
std::string encode_pgm(const uint8_t* pixels, int width, int height);
