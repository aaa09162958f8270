// A frame's strips painted column by column into a buffer of its own, where each
// strip is one run of adjacent bytes, and then copied into the planar back page.
#pragma once

#include <cstdint>

// Rows 0..199 of a column, and room below for the bytes that strip stores may write
// past the strip's end.
constexpr int CANVAS_STRIDE = 224;

struct StripCanvas {
    // Column x lives at bytes[x & 3][x >> 2]: the four planes' columns apart, so that
    // each plane copies out as one block.
    alignas(32) uint8_t bytes[4][80][CANVAS_STRIDE];
};

// Colour 0 in every byte.
void clear_canvas(StripCanvas& canvas);

// One call's strips, for every screen column x where top[x] < end[x]: rows top[x] ..
// end[x] - 1 painted as the first rows of the strip from row top[x] to row bottom[x]
// (bottom[x] >= end[x]), from colour from[x] towards colour to[x]. Bytes below the painted
// rows, up to 16 rows past them (within the column's stride), may be overwritten:
// callers paint those later. Arrays of 320 entries, in screen order.
void paint_canvas_strips(StripCanvas& canvas, const uint8_t* top, const uint8_t* end,
                         const uint8_t* bottom, const uint8_t* from, const uint8_t* to);

// The whole strip of h rows from row y0, and nothing past it.
void paint_canvas_strip_exactly(StripCanvas& canvas, int x, int y0, int h, uint8_t k, uint8_t c1);

// Every byte of rows 0..199 into the back page, plane by plane.
void copy_canvas_to_back_page(const StripCanvas& canvas);
