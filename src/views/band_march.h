// One band of the pilot view's march: its samples projected left to right and the
// spans between them written into the view's column buffer.
#pragma once

#include <cstdint>

struct Band {
    int32_t p, q;    // view position of the first sample
    int32_t dp, dq;  // view step from sample to sample
    int row, column; // the first cell
    int step_row, step_column;
    int32_t samples;
};

// For the views within the narrow march's bounds (see render_pilot_view), where every
// product of the projection and every row fits 32 bits: visits only the samples that
// can show, and does the work of a band in vectors.
void march_band_narrow(const Band& band);

// The same, for a batched frame's calls kept as lines (views/column_filler.h): the
// band's columns into rows (clamped to 0..200) and colours as bytes, arrays with room
// for FRAME_LINE_BYTES. Returns the columns it wrote; its stores may also run up to
// sixteen bytes past them.
struct ColumnRange {
    int32_t begin, end;
};
ColumnRange march_band_narrow_line(const Band& band, uint8_t* rows, uint8_t* colours);

// Any camera and depth, with 64-bit projections and rows saturated to 32 bits.
void march_band_wide(const Band& band);

// The narrow march keeps map rows from band to band; a frame starts without them, as
// the maps may have changed since the last.
void forget_kept_rows();
