// The heights of a made map: the resampled levels spread over 0..255, or
// reshaped so that a chosen share of the world is lake (or the lakes lie below
// a chosen height), measured by running the program's own loader, erosion and
// shading on the result.
#pragma once

#include "outputs/heights/resample.h"

#include <cstdint>
#include <vector>

// What the program makes of a map file's pixels (in file order). It runs the
// program's loader, erosion and shading on the world's maps, and puts them (and
// the random state) back as they were; the console is captured meanwhile, then
// written to the real streams again.
struct LakeFigures {
    int lake_level = 0;
    int lake_cells = 0; // cells shaded as water, as world.json counts them
};
LakeFigures program_lakes(const std::vector<uint8_t>& file_pixels);

// The source levels that become heights 0 and 255; levels outside are clipped.
struct HeightSpan {
    double low = 0, high = 0;
};
// The lowest and highest level of a grid without holes.
HeightSpan span_of(const LevelGrid& view);

// 512 x 512 levels in map-view order to heights: the span's low end becomes
// 0, its high end 255, the rest in proportion (rounded). An empty span gives 0
// everywhere.
std::vector<uint8_t> spread_heights(const LevelGrid& view, HeightSpan span);

struct WaterFit {
    bool reached = false;      // within one point of the share asked for
    double percent = 0;        // the share of lake cells the map gets
    double below_percent = 0;  // sea_level_fit: the share of cells below the sea level
    std::vector<uint8_t> view; // heights in map-view order
    LakeFigures figures;
};
// Heights through a monotonic curve bent at the lake level: the land above it
// a straight line (its relief kept), the lake beds below it deepened; the bend
// is found by trying and narrowing down, on the measured share of lake cells.
// The lake level is the average height, so the fewer lakes, the higher it lies
// and the narrower the band left to the land.
WaterFit fit_water(const LevelGrid& view, HeightSpan span, double percent);
// The lakes below the source level `sea_level`: the share of the cells that
// lie below it, met as fit_water meets a share (else, when that share cannot
// be met, the curve bent at the level itself). `reached` tells whether the
// lakes the program makes cover that share within one point; `view` is empty
// when the level lies outside the span (no lake level can lie there).
WaterFit sea_level_fit(const LevelGrid& view, HeightSpan span, double sea_level);
