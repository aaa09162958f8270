// The column filler's hot loops, in portable vectors: keeping a call's rows and
// colours as bytes, and painting a frame's strips into the planes.
#pragma once

#include "display/planar_screen.h"
#include "views/view_state.h"

#include <cstdint>

// The rows of all 320 entries clamped to 0..200, and their colours, as bytes.
void record_column_entries(const ColumnEntry* entries, uint8_t* rows, uint8_t* colours);

// A frame's strips row by row into the four planes of a page (planes[p], row y's
// bytes from y * ROW_BYTES), from rows of 0..200: strip b (1 <= b < count) of column x runs from
// row rows[b - 1][x] to row rows[b][x] and its colour from colours[b - 1][x] towards colours[b][x],
// stepped by the error accumulator, each strip over the ones before it. When the frame is closed
// (every column of the last set at row 200), each strip is painted only down to the lowest row of
// the sets after it, which the later strips cover. Every other byte of rows 0..199 gets colour 0.
void paint_frame_rows(const uint8_t (*rows)[SCREEN_WIDTH], const uint8_t (*colours)[SCREEN_WIDTH],
                      int count, bool closed, uint8_t* const* planes);

// floor(a[i] / h[i]) for 32 lanes (0 <= a <= 255, 1 <= h <= 255), as the painting
// finds each strip's whole colour steps per row.
void strip_quotients(const uint8_t* a, const uint8_t* h, uint8_t* q);
