// Clipped pixels and lines in the back page.
#pragma once

#include <cstdint>

struct ClipRect {
    int32_t left, top, right, bottom; // right and bottom exclusive
};
inline constexpr ClipRect SCREEN_CLIP = {0, 0, 320, 200}; // the whole screen

void put_pixel(const ClipRect& rect, int32_t x, int32_t y, uint8_t colour);
void draw_line(const ClipRect& rect, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
               uint8_t colour);
