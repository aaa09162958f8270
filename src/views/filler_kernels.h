// The column filler's hot loops, in portable vectors: keeping a call's rows and
// colours as bytes, painting a call's strips into the canvas, copying the canvas to a
// plane.
#pragma once

#include "display/planar_screen.h"
#include "views/strip_canvas.h"
#include "views/view_state.h"

#include <cstdint>

// The rows of all 320 entries clamped to 0..200, and their colours, as bytes.
void record_column_entries(const ColumnEntry* entries, uint8_t* rows, uint8_t* colours);

// As paint_canvas_strips (strip_canvas.h).
void paint_strips(StripCanvas& canvas, const uint8_t* top, const uint8_t* end,
                  const uint8_t* bottom, const uint8_t* from, const uint8_t* to);

// Rows 0..199 of one plane's 80 canvas columns into that plane's page, row by row.
void copy_canvas_plane(const StripCanvas& canvas, int plane, uint8_t* page);

// A frame's strips row by row into the four planes of a page (planes[p], row y's
// bytes from y * ROW_BYTES): strip b (1 <= b < count) of column x runs from row
// rows[b - 1][x] to row rows[b][x] and its colour from colours[b - 1][x] towards
// colours[b][x], stepped by the error accumulator; it is painted from its first row down
// to row shown[b][x] - 1 (shown[b][x] <= rows[b][x]), over the strips before it. Every
// other byte of rows 0..199 gets colour 0.
void paint_frame_rows(const uint8_t (*rows)[SCREEN_WIDTH], const uint8_t (*colours)[SCREEN_WIDTH],
                      const uint8_t (*shown)[SCREEN_WIDTH], int count, uint8_t* const* planes);

// floor(r * ad / h) for 0 <= r < h and 0 <= ad <= 255 as the painting computes it:
// from the 16.16 rate of strips of any height up to 200, and from the table of packed
// steps of strips up to SHORT_STRIP_ROWS high.
constexpr int SHORT_STRIP_ROWS = 8;
uint32_t strip_rate_steps(uint32_t r, uint32_t ad, uint32_t h);
uint32_t strip_table_steps(uint32_t r, uint32_t ad, uint32_t h);
