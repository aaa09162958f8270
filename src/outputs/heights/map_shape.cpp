/*
 * Works out how a rectangle of levels fits a square and edits grids to suit: holes closed, borders
 * added, axes swapped, opposite edges bent together. plan_fit does arithmetic only and touches no
 * levels, while the other functions work on a grid in place or build a new one. Holes have to be
 * closed before make_seamless, because a NaN in an edge cell makes the step NaN and spreads over
 * the whole band on both sides.
 */
#include "outputs/heights/map_shape.h"

#include <algorithm>
#include <cmath>

namespace {

// Both factors are widened before multiplying, so a large grid does not overflow int; x and y are
// not checked here.
size_t at(const LevelGrid& g, int x, int y) {
    return static_cast<size_t>(y) * static_cast<size_t>(g.width) + static_cast<size_t>(x);
}

} // namespace

FitPlan plan_fit(int width, int height, MapFit fit, int side) {
    FitPlan p;
    p.width = width;
    p.height = height;
    p.to_width = p.to_height = side;
    if (width == height || fit == MapFit::stretch)
        return p;
    if (fit == MapFit::crop) {
        const int s = std::min(width, height);
        p.left = (width - s) / 2;
        p.top = (height - s) / 2;
        p.width = p.height = s;
        return p;
    }
    // The longer side comes out as side: 1000 x 500 into 512 gives 512 x 256. The lower clamp
    // matters for very thin sources, where 2000 x 1 would round to a height of 0.
    const double scale = static_cast<double>(side) / std::max(width, height);
    p.to_width = std::clamp(static_cast<int>(std::lround(width * scale)), 1, side);
    p.to_height = std::clamp(static_cast<int>(std::lround(height * scale)), 1, side);
    return p;
}

int64_t fill_holes(LevelGrid& g) {
    std::vector<std::pair<int, int>> holes;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (std::isnan(g.levels[at(g, x, y)]))
                holes.emplace_back(x, y);
    // A grid of nothing but holes must stop here, since no pass below could ever fill a cell and
    // the loop would not end.
    if (holes.empty() || holes.size() == g.levels.size())
        return 0;
    const int64_t count = static_cast<int64_t>(holes.size());
    // Each layer: the holes next to a known cell, all given their values at once
    // from the cells known before the layer.
    std::vector<std::pair<size_t, float>> layer;
    std::vector<std::pair<int, int>> left;
    // With one known cell somewhere, each pass fills at least one hole. The row 10, NaN, NaN, NaN,
    // 40 becomes 10, 10, NaN, 40, 40 and then gets 25 in the middle.
    while (!holes.empty()) {
        layer.clear();
        left.clear();
        for (const auto& [x, y] : holes) {
            double sum = 0;
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= g.width || ny >= g.height)
                        continue;
                    const float v = g.levels[at(g, nx, ny)];
                    if (!std::isnan(v)) {
                        sum += v;
                        ++n;
                    }
                }
            if (n > 0)
                layer.emplace_back(at(g, x, y), static_cast<float>(sum / n));
            else
                left.emplace_back(x, y);
        }
        for (const auto& [i, v] : layer)
            g.levels[i] = v;
        holes.swap(left);
    }
    return count;
}

// Unlike fill_holes, this also fills a grid that has no data at all.
int64_t flood_holes(LevelGrid& g, float level) {
    int64_t n = 0;
    for (float& v : g.levels)
        if (std::isnan(v)) {
            v = level;
            ++n;
        }
    return n;
}

LevelGrid pad_to_square(const LevelGrid& g, int side, float level) {
    LevelGrid out;
    out.width = out.height = side;
    out.levels.assign(static_cast<size_t>(side) * static_cast<size_t>(side), level);
    // The grid must not exceed side in either direction, or these offsets turn negative and the
    // copy leaves the square.
    const int left = (side - g.width) / 2, top = (side - g.height) / 2;
    for (int y = 0; y < g.height; ++y)
        std::copy_n(g.levels.begin() + static_cast<long>(at(g, 0, y)), g.width,
                    out.levels.begin() + static_cast<long>(at(out, left, top + y)));
    return out;
}

LevelGrid transposed(const LevelGrid& g) {
    LevelGrid out;
    out.width = g.height;
    out.height = g.width;
    out.levels.resize(g.levels.size());
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            out.levels[at(out, y, x)] = g.levels[at(g, x, y)];
    return out;
}

void make_seamless(LevelGrid& g, int band) {
    if (band <= 0)
        return;
    // Across the x seam (column width-1 | column 0), row by row; then across the
    // y seam, column by column. A cell i cells from the seam (0 at the edge)
    // moves by half the step times (band - i - 0.5) / band, towards the other side.
    auto bend = [band](int length, auto&& cell) {
        // At most half the length, so the two bands never overlap; a length of 1 is left alone.
        const int b = std::min(band, length / 2);
        if (b <= 0)
            return;
        // Taken before the loop, which changes both edge cells. With b = 2 and edges 100 and 20
        // the step is 80: the edges move by 30 to 70 and 50, the next cells in by 10, and a step
        // of 80 / (2 * 2) = 20 remains at the seam.
        const double step = static_cast<double>(cell(0)) - cell(length - 1);
        for (int i = 0; i < b; ++i) {
            const double share = step / 2 * (b - i - 0.5) / b;
            cell(i) = static_cast<float>(cell(i) - share);
            cell(length - 1 - i) = static_cast<float>(cell(length - 1 - i) + share);
        }
    };
    for (int y = 0; y < g.height; ++y)
        bend(g.width, [&](int x) -> float& { return g.levels[at(g, x, y)]; });
    for (int x = 0; x < g.width; ++x)
        bend(g.height, [&](int y) -> float& { return g.levels[at(g, x, y)]; });
}
