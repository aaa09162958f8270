// The steps from a grid of levels to a checked map file, in the order the
// shapes need: resampled (holes kept), holes filled, padded, turned, seams
// blended, then spread over the heights with the water chosen.
#include "outputs/heights/heights.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Turns a grid of levels into map heights, an encoded file and the lake figures that go with them.
// One working grid is handed from step to step, and the numbers and message text gathered on the
// way go into the result. Unusable input is refused before any shaping; a water setting that
// cannot be met is refused once the grid is final, and the encoded file is decoded again before
// success is reported.
std::string size_text(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

} // namespace

LevelGrid levels_from_rgba8(const uint8_t* rgba, int width, int height) {
    LevelGrid grid;
    grid.width = width;
    grid.height = height;
    grid.levels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < grid.levels.size(); ++i) {
        // Four bytes a pixel, so the buffer must hold 4 * width * height of them. A byte of 255
        // widens to 65535, and white therefore comes out as 65535.
        const uint8_t* p = rgba + 4 * i;
        grid.levels[i] = static_cast<float>(luma(257.0 * p[0], 257.0 * p[1], 257.0 * p[2]));
    }
    return grid;
}

MapOutcome make_map(const LevelGrid& heights, const MapRequest& request, MadeMap& out,
                    std::string& why) {
    out = MadeMap{};
    // Starting the wrong way round leaves low above high when no cell has a level, so the test
    // after the loop catches a grid of nothing but holes.
    double low = HUGE_VAL, high = -HUGE_VAL;
    for (float v : heights.levels) {
        if (std::isnan(v)) {
            ++out.holes;
            continue;
        }
        low = std::min(low, static_cast<double>(v));
        high = std::max(high, static_cast<double>(v));
    }
    if (heights.width <= 0 || heights.height <= 0 || low > high) {
        why = "not one cell has a height";
        return MapOutcome::no_data;
    }
    out.data = {low, high};
    // Written as a negated comparison so that a NaN bound is refused as well as an empty range
    // such as 100..100.
    if (request.range_given && !(request.range.high > request.range.low)) {
        why = "the range's top must lie above its bottom";
        return MapOutcome::bad_request;
    }

    const FitPlan plan = plan_fit(heights.width, heights.height, request.fit, MAP_SIDE);
    LevelGrid grid;
    if (plan.width != heights.width || plan.height != heights.height) {
        grid.width = plan.width;
        grid.height = plan.height;
        grid.levels.resize(static_cast<size_t>(plan.width) * static_cast<size_t>(plan.height));
        // Copies the planned window row by row. With a grid 1000 wide, left 200 and top 0, row 3
        // of the window starts at source index 3200.
        for (int y = 0; y < plan.height; ++y)
            std::copy_n(heights.levels.begin() + static_cast<long>(plan.top + y) * heights.width +
                            plan.left,
                        plan.width, grid.levels.begin() + static_cast<long>(y) * plan.width);
        out.steps += ", its centre " + size_text(grid.width, grid.height);
    } else {
        grid = heights;
    }
    if (grid.width != plan.to_width || grid.height != plan.to_height) {
        // Noted before resampling replaces the grid, because the message depends on the shape it
        // had.
        const bool square = grid.width == grid.height;
        grid = resample(grid, plan.to_width, plan.to_height);
        if (request.fit == MapFit::pad && !square)
            out.steps += ", resampled to " + size_text(grid.width, grid.height);
        else
            out.steps += square ? ", resampled to 512 x 512" : ", stretched to 512 x 512";
    }

    // The level given to flooded holes and to padding. Without a given range it is the minimum of
    // the whole input, including cells the crop left out.
    const float lowest = static_cast<float>(request.range_given ? request.range.low : low);
    if (request.holes_as_lake)
        flood_holes(grid, lowest);
    else
        fill_holes(grid);
    if (grid.width != MAP_SIDE || grid.height != MAP_SIDE) {
        grid = pad_to_square(grid, MAP_SIDE, lowest);
        out.steps += ", padded to 512 x 512 with its lowest level";
    }
    if (request.as_dump) {
        grid = transposed(grid);
        out.steps += ", taken as a map dump (image row x is map x)";
    }
    if (request.seamless > 0) {
        make_seamless(grid, request.seamless);
        out.steps += ", edges blended over " + std::to_string(request.seamless) + " cells";
    }

    // Measured again on the finished grid, since resampling or blending can pull in the extremes;
    // the input's own low and high might then leave part of 0..255 unused.
    const HeightSpan span = request.range_given ? request.range : span_of(grid);
    if (request.range_given)
        for (float v : grid.levels) {
            // Each comparison adds 0 or 1. Padded cells count too, and a level equal to a bound is
            // not clipped.
            out.clipped_low += v < span.low;
            out.clipped_high += v > span.high;
        }

    // Both water fits have already measured the lakes of the view they return, so only the plain
    // spread needs a measurement later.
    bool lakes_known = false;
    if (request.water == WaterRule::share) {
        WaterFit fit = fit_water(grid, span, request.water_percent);
        out.lake_percent = fit.percent;
        // A missed share comes back without a view, so this returns before anything is encoded;
        // the nearest share stays in the result for the caller.
        if (!fit.reached) {
            out.water_reached = false;
            char text[200];
            std::snprintf(text, sizeof text, "the nearest share found is %.1f %%", fit.percent);
            why = text;
            return MapOutcome::water_missed;
        }
        out.view = std::move(fit.view);
        out.lakes = fit.figures;
        lakes_known = true;
    } else if (request.water == WaterRule::sea_level) {
        WaterFit fit = sea_level_fit(grid, span, request.sea_level);
        // An empty view means the level is not strictly inside the span: for 0..100, a level of 25
        // bends the curve at 0.25, while 0 or 100 is refused. A share missed by more than a point
        // still makes a map here, with only the flag lowered.
        if (fit.view.empty()) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "the sea level %g lies outside the heights %g..%g, where no lake "
                          "level can be",
                          request.sea_level, span.low, span.high);
            why = text;
            return MapOutcome::bad_request;
        }
        out.view = std::move(fit.view);
        out.lakes = fit.figures;
        out.below_sea_percent = fit.below_percent;
        out.water_reached = fit.reached;
        lakes_known = true;
    } else {
        out.view = spread_heights(grid, span);
    }

    MapPalette palette;
    if (request.palette_set)
        palette = request.palette;
    else
        builtin_map_palette(DEFAULT_MAP_PALETTE, palette);
    // The file holds the view turned: its first pixel is view cell (0, 511). Encoding, the check
    // and the lake measurement all take this order, not the view's.
    const std::vector<uint8_t> pixels = file_pixels_from_view(out.view);
    out.file = encode_map_pcx(pixels, palette);
    if (!map_reads_back(out.file, pixels)) {
        // Cleared so that a caller cannot save bytes that failed the check; the view stays filled.
        out.file.clear();
        why = "the map's encoding does not read back (a fault of the map maker)";
        return MapOutcome::self_check_failed;
    }
    if (!lakes_known)
        out.lakes = program_lakes(pixels);
    // Set for every water rule from the cells counted: 65536 lake cells of 262144 give 25 percent.
    out.lake_percent = 100.0 * out.lakes.lake_cells / MAP_PIXELS;
    // One flag for each possible height, so the count runs from 1 for a flat map to 256.
    bool seen[256] = {};
    for (uint8_t h : out.view)
        seen[h] = true;
    out.distinct_heights = static_cast<int>(std::count(seen, seen + 256, true));
    return MapOutcome::made;
}
