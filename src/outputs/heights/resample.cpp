// Separable resampling: each output sample of an axis is a weighted sum of a
// few source samples, the weights made once per axis; rows first, to the new
// width, then columns, to the new height.
#include "outputs/heights/resample.h"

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

// One output sample from source samples `stride` apart. Where some samples
// have no data, the others share their weight; where the sample of the largest
// weight has none, a growing axis gives none either (a hole keeps its edge).
template <typename Sample>
double apply(const std::vector<int>& index, const std::vector<double>& weight, bool hold,
             const Sample* source, size_t stride) {
    double sum = 0, used = 0, low = HUGE_VAL, high = -HUGE_VAL, top = -HUGE_VAL;
    bool top_missing = false, missing = false;
    for (size_t k = 0; k < index.size(); ++k) {
        const double v = source[static_cast<size_t>(index[k]) * stride];
        if (weight[k] > top) {
            top = weight[k];
            top_missing = std::isnan(v);
        }
        if (std::isnan(v)) {
            missing = true;
            continue;
        }
        sum += weight[k] * v;
        used += weight[k];
        low = std::min(low, v);
        high = std::max(high, v);
    }
    if (!missing)
        return hold ? std::clamp(sum, low, high) : sum;
    if (low > high || (hold && top_missing) || used <= 0)
        return NAN;
    const double v = sum / used;
    return std::clamp(v, low, high);
}

void split(const AxisPlan& plan, std::vector<std::vector<int>>& index,
           std::vector<std::vector<double>>& weight) {
    index.resize(plan.taps.size());
    weight.resize(plan.taps.size());
    for (size_t o = 0; o < plan.taps.size(); ++o)
        for (const Tap& t : plan.taps[o]) {
            index[o].push_back(t.index);
            weight[o].push_back(t.weight);
        }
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

void resampler_begin(RowResampler& r, int from_width, int from_height, int to_width,
                     int to_height) {
    r = RowResampler{};
    r.from_width = from_width;
    r.from_height = from_height;
    r.to_width = to_width;
    r.to_height = to_height;
    const AxisPlan across = plan_for(from_width, to_width);
    r.hold = across.hold;
    split(across, r.tap_index, r.tap_weight);
    r.rows.resize(static_cast<size_t>(from_height) * static_cast<size_t>(to_width));
}

void resampler_add_row(RowResampler& r, const float* row) {
    if (r.rows_taken >= r.from_height)
        return;
    double* out =
        r.rows.data() + static_cast<size_t>(r.rows_taken) * static_cast<size_t>(r.to_width);
    for (int x = 0; x < r.to_width; ++x)
        out[x] = apply(r.tap_index[static_cast<size_t>(x)], r.tap_weight[static_cast<size_t>(x)],
                       r.hold, row, 1);
    ++r.rows_taken;
}

LevelGrid resampler_finish(RowResampler& r) {
    std::vector<std::vector<int>> index;
    std::vector<std::vector<double>> weight;
    const AxisPlan down = plan_for(r.from_height, r.to_height);
    split(down, index, weight);
    LevelGrid out;
    out.width = r.to_width;
    out.height = r.to_height;
    out.levels.resize(static_cast<size_t>(r.to_width) * static_cast<size_t>(r.to_height));
    const size_t width = static_cast<size_t>(r.to_width);
    for (int y = 0; y < r.to_height; ++y)
        for (size_t x = 0; x < width; ++x)
            out.levels[static_cast<size_t>(y) * width + x] = static_cast<float>(
                apply(index[static_cast<size_t>(y)], weight[static_cast<size_t>(y)], down.hold,
                      r.rows.data() + x, width));
    r = RowResampler{};
    return out;
}

LevelGrid resample(const LevelGrid& grid, int width, int height) {
    RowResampler r;
    resampler_begin(r, grid.width, grid.height, width, height);
    for (int y = 0; y < grid.height; ++y)
        resampler_add_row(r, grid.levels.data() +
                                 static_cast<size_t>(y) * static_cast<size_t>(grid.width));
    return resampler_finish(r);
}
