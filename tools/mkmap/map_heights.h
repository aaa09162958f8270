// The heights of a made map: the resampled levels spread over 0..255, or
// reshaped so that a chosen share of the world is lake, measured by running
// the program's own loader, erosion and shading on the result.
#pragma once

#include "mkmap/resample.h"

#include <cstdint>
#include <vector>

// What the program makes of a map file's pixels (in file order).
struct LakeFigures {
    int lake_level = 0;
    int lake_cells = 0; // cells shaded as water, as world.json counts them
};
LakeFigures program_lakes(const std::vector<uint8_t>& file_pixels);

// 512 x 512 levels in map-view order to heights: the lowest becomes 0, the
// highest 255, the rest in proportion (rounded). A flat grid gives 0 everywhere.
std::vector<uint8_t> spread_heights(const LevelGrid& view);

struct WaterFit {
    bool reached = false;      // within one point of the share asked for
    double percent = 0;        // the share of lake cells the map gets
    std::vector<uint8_t> view; // heights in map-view order
    LakeFigures figures;
};
// Heights through a monotonic curve bent at the lake level: the land above it
// a straight line (its relief kept), the lake beds below it deepened; the bend
// is found by trying and narrowing down, on the measured share of lake cells.
// The lake level is the average height, so the fewer lakes, the higher it lies
// and the narrower the band left to the land.
WaterFit fit_water(const LevelGrid& view, double percent);
