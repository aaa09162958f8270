// Bringing a height grid to the map's size: an area average along an axis that
// shrinks, a Catmull-Rom cubic along one that grows (held within its four
// samples, so a cliff gets no ringing ridge), the samples as they are along
// one that keeps its size. Cells without data (NaN) take no part: an output
// sample is NaN only where its nearest source sample and every other one it
// draws on are.
#pragma once

#include <cstddef>
#include <vector>

// The levels of a rectangle `width` x `height`, row by row, top row first;
// NaN marks a cell without data.
struct LevelGrid {
    int width = 0, height = 0;
    std::vector<float> levels;
};

// The centre square of the grid (side the shorter side; an odd leftover goes
// to the right or bottom).
LevelGrid centre_square(const LevelGrid& grid);
LevelGrid resample(const LevelGrid& grid, int width, int height);

// The same resampling, fed one source row at a time, so that a decoder never
// holds more than one row of a large image: only `from_height` rows of the
// new width are kept. Rows are given top first, `from_width` levels each.
struct RowResampler {
    int from_width = 0, from_height = 0, to_width = 0, to_height = 0;
    int rows_taken = 0;
    std::vector<std::vector<int>> tap_index; // per output column
    std::vector<std::vector<double>> tap_weight;
    bool hold = false;
    std::vector<double> rows; // from_height x to_width
};
void resampler_begin(RowResampler& r, int from_width, int from_height, int to_width, int to_height);
void resampler_add_row(RowResampler& r, const float* row);
// The result, once every row was given; the resampler is emptied.
LevelGrid resampler_finish(RowResampler& r);
