// Smoothing of the heights, and the shading map with its lakes and shadows.
#pragma once

#include <cstdint>

void erode_map();
void build_shading_map();

// One shadow sweep over rows first..last: the running heights s[512] fall by
// 3 per row, and a cell below its column's running height is marked as shadowed.
// Prints the progress value (scale * r) / 512 + offset after every row r.
void cast_shadow_rows(int first, int last, int32_t* s, int scale, int offset);
