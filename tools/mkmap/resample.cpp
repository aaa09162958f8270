// Separable resampling: each output sample of an axis is a weighted sum of a
// few source samples, the weights made once per axis.
#include "mkmap/resample.h"

#include <algorithm>
#include <cmath>

namespace {

struct Tap {
    int index;
    double weight;
};

// For every output position of one axis, its source samples and their weights.
struct AxisPlan {
    std::vector<std::vector<Tap>> taps;
    bool hold = false; // keep each result within the range of its samples
};

// Output sample o covers the source span [o * ratio, (o + 1) * ratio).
AxisPlan area_plan(int from, int to) {
    AxisPlan plan;
    plan.taps.resize(static_cast<size_t>(to));
    const double ratio = static_cast<double>(from) / to;
    for (int o = 0; o < to; ++o) {
        const double begin = o * ratio, end = (o + 1) * ratio;
        const int first = static_cast<int>(std::floor(begin));
        const int last = std::min(from - 1, static_cast<int>(std::ceil(end)) - 1);
        for (int i = first; i <= last; ++i) {
            const double covered = std::min(end, i + 1.0) - std::max(begin, static_cast<double>(i));
            if (covered > 0)
                plan.taps[static_cast<size_t>(o)].push_back({i, covered / ratio});
        }
    }
    return plan;
}

// Catmull-Rom at the source position of the output sample's centre; samples
// beyond the edges repeat the edge.
AxisPlan cubic_plan(int from, int to) {
    AxisPlan plan;
    plan.hold = true;
    plan.taps.resize(static_cast<size_t>(to));
    for (int o = 0; o < to; ++o) {
        const double s = (o + 0.5) * from / to - 0.5;
        const int i0 = static_cast<int>(std::floor(s));
        const double t = s - i0, t2 = t * t, t3 = t2 * t;
        const double w[4] = {(-t3 + 2 * t2 - t) / 2, (3 * t3 - 5 * t2 + 2) / 2,
                             (-3 * t3 + 4 * t2 + t) / 2, (t3 - t2) / 2};
        for (int k = 0; k < 4; ++k) {
            const int i = std::clamp(i0 - 1 + k, 0, from - 1);
            plan.taps[static_cast<size_t>(o)].push_back({i, w[k]});
        }
    }
    return plan;
}

AxisPlan identity_plan(int size) {
    AxisPlan plan;
    plan.taps.resize(static_cast<size_t>(size));
    for (int o = 0; o < size; ++o)
        plan.taps[static_cast<size_t>(o)].push_back({o, 1.0});
    return plan;
}

AxisPlan plan_for(int from, int to) {
    if (from == to)
        return identity_plan(to);
    return to < from ? area_plan(from, to) : cubic_plan(from, to);
}

// One output sample from source samples `stride` apart.
template <typename Sample>
double apply(const AxisPlan& plan, int o, const Sample* source, size_t stride) {
    double sum = 0, low = HUGE_VAL, high = -HUGE_VAL;
    for (const Tap& tap : plan.taps[static_cast<size_t>(o)]) {
        const double v = source[static_cast<size_t>(tap.index) * stride];
        sum += tap.weight * v;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    return plan.hold ? std::clamp(sum, low, high) : sum;
}

} // namespace

LevelGrid centre_square(const LevelGrid& grid) {
    const int side = std::min(grid.width, grid.height);
    const int left = (grid.width - side) / 2, top = (grid.height - side) / 2;
    LevelGrid out;
    out.width = out.height = side;
    out.levels.resize(static_cast<size_t>(side) * static_cast<size_t>(side));
    for (int y = 0; y < side; ++y)
        std::copy_n(grid.levels.begin() + static_cast<long>(top + y) * grid.width + left, side,
                    out.levels.begin() + static_cast<long>(y) * side);
    return out;
}

LevelGrid resample(const LevelGrid& grid, int width, int height) {
    const AxisPlan across = plan_for(grid.width, width);
    const AxisPlan down = plan_for(grid.height, height);
    // Rows first, to the new width; then columns, to the new height.
    std::vector<double> rows(static_cast<size_t>(grid.height) * static_cast<size_t>(width));
    for (int y = 0; y < grid.height; ++y) {
        const float* source =
            grid.levels.data() + static_cast<size_t>(y) * static_cast<size_t>(grid.width);
        for (int x = 0; x < width; ++x)
            rows[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                apply(across, x, source, 1);
    }
    LevelGrid out;
    out.width = width;
    out.height = height;
    out.levels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.levels[static_cast<size_t>(y) * static_cast<size_t>(width) +
                       static_cast<size_t>(x)] =
                static_cast<float>(apply(down, y, rows.data() + x, static_cast<size_t>(width)));
    return out;
}
