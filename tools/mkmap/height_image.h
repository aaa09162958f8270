// Reading a height image: PNG, JPEG, TIFF, PGM/PPM or PCX, told apart by their
// first bytes, decoded by GraphicsMagick; grey levels (or the luma of colours,
// palette entries included) as heights.
#pragma once

#include "outputs/heights/resample.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int MAX_IMAGE_SIDE = 16384;
constexpr int64_t MAX_IMAGE_PIXELS = int64_t{1} << 26; // 8192 x 8192
constexpr int64_t MAX_IMAGE_FILE_BYTES = int64_t{1} << 30;

struct HeightImage {
    LevelGrid grid;           // top row first, in 16-bit steps (0..65535)
    bool dump_marked = false; // a map dump's PGM (image row x is map x)
    std::string kind;         // what it is, for messages: "16-bit grey PNG"
};

// False with a message for anything that gives no heights: no such file, not
// a file, empty, not one of the formats, broken or cut short, no pixels, or
// larger than MAX_IMAGE_SIDE on a side or MAX_IMAGE_PIXELS in all.
bool read_height_image(const std::string& path, HeightImage& out, std::string& error);

// Luma of a colour (Rec. 709 weights); a grey (r = g = b) is its own level exactly.
inline double luma(double r, double g, double b) {
    return (2126.0 * r + 7152.0 * g + 722.0 * b) / 10000.0;
}
