// The external map file: an 8-bit run-length PCX image read as heights.
#pragma once

#include <cstdint>
#include <vector>

struct PcxImage {
    uint8_t header[128];
    std::vector<uint8_t> pixels; // width * height decoded values, top row first
    uint8_t palette[768];        // 256 entries of red, green, blue, each 0..63
    int32_t pixel_count;
    int32_t width;
    int32_t height;
};

enum PcxResult { PCX_READ = 0, PCX_OUT_OF_MEMORY = 1, PCX_CANT_OPEN = 3 };

int read_pcx(const char* name, PcxImage& image);
void load_external_map(const PcxImage& image);
void install_map_palette(const PcxImage& image);
