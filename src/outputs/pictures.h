// Pictures made from the emulated screen and the maps: RGB rows, PNG and PGM bytes.
#pragma once

#include "machine/screen.h"

#include <cstdint>
#include <string>
#include <vector>

struct RgbPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // red, green, blue per pixel, row by row
};

// A picture of palette indices (pixel (x, y) at y * width + x) through a DAC's 256
// entries of 6-bit red, green and blue, as the screen shows them.
void indexed_picture(const uint8_t* indices, int width, int height, const uint8_t* dac,
                     RgbPicture& out);

bool encode_png(const RgbPicture& picture, std::vector<uint8_t>& out, std::string& error);

// A frame as the screen shows it: palette indices (the 320 x 200 page, or a picture of
// another size such as the high-resolution view's) and the DAC (6-bit values).
struct ScreenFrame {
    int width = PICTURE_WIDTH, height = PICTURE_HEIGHT;
    std::vector<uint8_t> indices = std::vector<uint8_t>(PICTURE_PIXELS);
    uint8_t dac[768] = {};
};
// The displayed page and the DAC now.
void capture_screen(ScreenFrame& frame);

// A picture of at most 256 colours: one index per pixel and 8-bit RGB entries.
struct IndexedPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint8_t palette[768] = {};
};
// The frame scaled, kept as indices. Scale 0 keeps 320 x 200; scale K gives 320K x 240K,
// each screen pixel K wide and output row r showing screen row scaled_source_row(r, 240K)
// (a 4:3 picture). A frame of another size than 320 x 200 is taken as it is.
void screen_indexed_picture(const ScreenFrame& frame, int scale, IndexedPicture& out);
// The same as RGB rows into `rgb`, which holds width x height x 3 bytes of that picture
// (320K x 240K for scale K, 320 x 200 for scale 0).
void screen_rgb_rows(const ScreenFrame& frame, int scale, uint8_t* rgb);
// A palette PNG: the same pixels as the RGB picture, a third of the data to compress.
bool encode_indexed_png(const IndexedPicture& picture, std::vector<uint8_t>& out,
                        std::string& error);
// An 8-bit binary PGM of width x height bytes.
std::string encode_pgm(const uint8_t* pixels, int width, int height);
