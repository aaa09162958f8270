// Heights for the map, and the lakes the program will make of them.
#include "mkmap/map_heights.h"

#include "mkmap/map_file.h"
#include "platform/console_capture.h"
#include "world/erosion_shading.h"
#include "world/external_map.h"
#include "world/world_maps.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr uint8_t HIGHEST_LAND_SHADE = 64;
constexpr int SCAN_STEPS = 32;
constexpr int BISECTION_STEPS = 40;
constexpr double CLOSE_ENOUGH = 0.05; // points of share: stop refining below this
constexpr double ALLOWED_MISS = 1.0;  // points of share that still count as reached
// Lake beds follow L * (s / q)^8 rather than a straight line. The program fills
// every lake flat to the level, so the beds are never seen; deeper ones lower
// the average, and with it the level, which leaves a wider band to the land.
constexpr double LAKE_BED_POWER = 8;

// Levels as 0..1, the lowest 0 and the highest 1 (all 0 when flat).
std::vector<double> unit_levels(const LevelGrid& view) {
    const auto [low, high] = std::minmax_element(view.levels.begin(), view.levels.end());
    const double lo = *low, range = static_cast<double>(*high) - lo;
    std::vector<double> s(view.levels.size(), 0.0);
    if (range > 0)
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = (view.levels[i] - lo) / range;
    return s;
}

uint8_t to_height(double unit) {
    return static_cast<uint8_t>(std::clamp(std::lround(255.0 * unit), 0L, 255L));
}

// The curve bent at q: levels below q go onto [0, L) as lake beds, the rest
// linearly onto [L, 1], with L the average of the result, so that what lay
// below q is lake and the land keeps its relief.
std::vector<uint8_t> bent_heights(const std::vector<double>& s, double q) {
    double below = 0, below_sum = 0, above_sum = 0;
    for (double v : s) {
        if (v < q) {
            below += 1;
            below_sum += std::pow(v / q, LAKE_BED_POWER);
        } else {
            above_sum += (v - q) / (1 - q);
        }
    }
    const double n = static_cast<double>(s.size());
    const double p = below / n, a = below_sum / n, c = above_sum / n;
    // L = mean of the result = L * a + L * (1 - p) + (1 - L) * c, solved for L.
    const double denominator = p - a + c;
    const double level = denominator > 0 ? c / denominator : q;
    std::vector<uint8_t> out(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const double v = s[i];
        out[i] = to_height(v < q ? level * std::pow(v / q, LAKE_BED_POWER)
                                 : level + (1 - level) * (v - q) / (1 - q));
    }
    return out;
}

} // namespace

LakeFigures program_lakes(const std::vector<uint8_t>& file_pixels) {
    PcxImage image{};
    image.pixels = file_pixels;
    image.pixel_count = MAP_CELLS;
    image.width = image.height = MAP_SIDE;
    std::string unused_out, unused_err;
    console_set_capture(&unused_out, &unused_err); // the loader's own report is not ours
    load_external_map(image);
    erode_map();
    build_shading_map();
    console_set_capture(nullptr, nullptr);
    LakeFigures f;
    f.lake_level = lake_level;
    f.lake_cells =
        static_cast<int>(std::count_if(shading_map, shading_map + MAP_CELLS,
                                       [](uint8_t shade) { return shade > HIGHEST_LAND_SHADE; }));
    return f;
}

std::vector<uint8_t> spread_heights(const LevelGrid& view) {
    const auto [low, high] = std::minmax_element(view.levels.begin(), view.levels.end());
    const double lo = *low, range = static_cast<double>(*high) - lo;
    std::vector<uint8_t> out(view.levels.size(), 0);
    if (range > 0)
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<uint8_t>(std::lround((view.levels[i] - lo) * 255.0 / range));
    return out;
}

WaterFit fit_water(const LevelGrid& view, double percent) {
    const std::vector<double> s = unit_levels(view);
    std::vector<double> sorted = s;
    std::sort(sorted.begin(), sorted.end());
    WaterFit best;
    double best_miss = HUGE_VAL;
    auto measure = [&](double q) {
        std::vector<uint8_t> heights = bent_heights(s, q);
        const LakeFigures f = program_lakes(file_pixels_from_view(heights));
        const double got = 100.0 * f.lake_cells / MAP_CELLS;
        if (std::fabs(got - percent) < best_miss) {
            best_miss = std::fabs(got - percent);
            best.percent = got;
            best.view = std::move(heights);
            best.figures = f;
        }
        return got;
    };
    // The share is about the part of the levels below the bend, but not always
    // rising with it: where the level nears 255, rounding sinks land below it.
    // So the bends at every 32nd part of the levels are tried first, and the
    // crossing nearest the share asked for is then narrowed down.
    struct Tried {
        double q, got;
    };
    std::vector<Tried> tried;
    for (int k = 1; k < SCAN_STEPS; ++k) {
        const double q = sorted[sorted.size() * k / SCAN_STEPS];
        if (q > 0 && q < 1 && (tried.empty() || q > tried.back().q))
            tried.push_back({q, measure(q)});
    }
    double lo = -1, hi = -1, lo_side = 0, nearest = HUGE_VAL;
    for (size_t i = 1; i < tried.size(); ++i) {
        const Tried &a = tried[i - 1], &b = tried[i];
        const bool crosses = (a.got - percent) * (b.got - percent) <= 0;
        const double part = 100.0 * i / SCAN_STEPS; // about the share of levels below a
        if (crosses && std::fabs(part - percent) < nearest) {
            nearest = std::fabs(part - percent);
            lo = a.q;
            hi = b.q;
            lo_side = a.got - percent;
        }
    }
    for (int step = 0; lo >= 0 && step < BISECTION_STEPS && best_miss > CLOSE_ENOUGH; ++step) {
        const double q = (lo + hi) / 2;
        if ((measure(q) - percent) * lo_side > 0)
            lo = q;
        else
            hi = q;
    }
    best.reached = best_miss <= ALLOWED_MISS;
    return best;
}
