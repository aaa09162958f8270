// Heights for the map, and the lakes the program will make of them.
#include "outputs/heights/map_heights.h"

#include "machine/console_capture.h"
#include "outputs/heights/map_file.h"
#include "world/erosion_shading.h"
#include "world/external_map.h"
#include "world/random.h"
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
constexpr double STRAY = 10.0;        // points between a bend's share and its part, at most
// Lake beds follow L * (s / q)^8 rather than a straight line. The program fills
// every lake flat to the level, so the beds are never seen; deeper ones lower
// the average, and with it the level, which leaves a wider band to the land.
constexpr double LAKE_BED_POWER = 8;

// Levels as 0..1, the span's low end 0 and its high end 1, clipped (all 0
// when the span is empty).
std::vector<double> unit_levels(const LevelGrid& view, HeightSpan span) {
    const double lo = span.low, range = span.high - lo;
    std::vector<double> s(view.levels.size(), 0.0);
    if (range > 0)
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = std::clamp((view.levels[i] - lo) / range, 0.0, 1.0);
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
    // The world's maps and random state are the program's: they are put back as
    // they were, so that a map can be measured while a world exists (the page).
    const std::vector<uint8_t> altitudes(altitude_map, altitude_map + MAP_CELLS);
    const std::vector<uint8_t> shades(shading_map, shading_map + MAP_CELLS);
    const std::vector<uint8_t> marks(shadow_marks, shadow_marks + MAP_CELLS);
    const uint8_t level = lake_level;
    const uint32_t seed = rand15_seed;
    const R250State r250 = r250_state;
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
    std::copy(altitudes.begin(), altitudes.end(), altitude_map);
    std::copy(shades.begin(), shades.end(), shading_map);
    std::copy(marks.begin(), marks.end(), shadow_marks);
    lake_level = level;
    rand15_seed = seed;
    r250_state = r250;
    return f;
}

HeightSpan span_of(const LevelGrid& view) {
    const auto [low, high] = std::minmax_element(view.levels.begin(), view.levels.end());
    if (low == view.levels.end())
        return {};
    return {*low, *high};
}

std::vector<uint8_t> spread_heights(const LevelGrid& view, HeightSpan span) {
    const double lo = span.low, range = span.high - lo;
    std::vector<uint8_t> out(view.levels.size(), 0);
    if (range > 0)
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<uint8_t>(
                std::clamp(std::lround((view.levels[i] - lo) * 255.0 / range), 0L, 255L));
    return out;
}

WaterFit sea_level_fit(const LevelGrid& view, HeightSpan span, double sea_level) {
    WaterFit fit;
    const double range = span.high - span.low;
    const double q = range > 0 ? (sea_level - span.low) / range : 0;
    if (!(q > 0 && q < 1))
        return fit;
    const std::vector<double> s = unit_levels(view, span);
    const double below =
        static_cast<double>(std::count_if(s.begin(), s.end(), [&](double v) { return v < q; }));
    const double below_percent = 100.0 * below / static_cast<double>(s.size());
    // The bend at the sea level itself puts a shore's land cells under water
    // once the program has smoothed them with the deepened beds beside them; the
    // share of the cells below the level, met as --water meets it, keeps the
    // shore where the data has it.
    if (below_percent > 0 && below_percent < 100) {
        fit = fit_water(view, span, below_percent);
        if (fit.reached) {
            fit.below_percent = below_percent;
            return fit;
        }
    }
    fit = WaterFit{};
    fit.view = bent_heights(s, q);
    fit.figures = program_lakes(file_pixels_from_view(fit.view));
    fit.percent = 100.0 * fit.figures.lake_cells / MAP_CELLS;
    fit.below_percent = below_percent;
    fit.reached = std::fabs(fit.percent - fit.below_percent) <= ALLOWED_MISS;
    return fit;
}

WaterFit fit_water(const LevelGrid& view, HeightSpan span, double percent) {
    const std::vector<double> s = unit_levels(view, span);
    std::vector<double> sorted = s;
    std::sort(sorted.begin(), sorted.end());
    struct Trial {
        double part = 0, q = 0, got = 0;
        LakeFigures figures;
        double miss(double wanted) const { return std::fabs(got - wanted); }
    };
    auto measure = [&](double part, double q) {
        Trial t;
        t.part = part;
        t.q = q;
        t.figures = program_lakes(file_pixels_from_view(bent_heights(s, q)));
        t.got = 100.0 * t.figures.lake_cells / MAP_CELLS;
        return t;
    };
    // The share is about the part of the levels below the bend, but not always
    // rising with it: where the level nears 255 or 0, rounding moves land below
    // it or lakes above it, and such a bend may give any share with hardly any
    // land or lake. So bends across the levels are tried first (at every 32nd
    // part, and more closely near both ends), those whose share strays far from
    // their part are set aside, and the crossing of the share asked for that
    // lies nearest its own part is narrowed down.
    std::vector<double> parts;
    for (int k = 1; k < SCAN_STEPS; ++k)
        parts.push_back(static_cast<double>(k) / SCAN_STEPS);
    for (double end : {1.0 / 256, 1.0 / 128, 1.0 / 64})
        parts.insert(parts.end(), {end, 1 - end});
    std::sort(parts.begin(), parts.end());
    std::vector<Trial> tried;
    double last_q = 0;
    for (double part : parts) {
        const double q = sorted[static_cast<size_t>(part * static_cast<double>(sorted.size()))];
        if (q <= last_q || q >= 1)
            continue;
        last_q = q;
        const Trial t = measure(part, q);
        if (std::fabs(100.0 * part - t.got) <= STRAY)
            tried.push_back(t);
    }
    Trial best;
    best.got = HUGE_VAL;
    for (const Trial& t : tried)
        if (t.miss(percent) < best.miss(percent))
            best = t;
    const Trial* lo = nullptr;
    const Trial* hi = nullptr;
    double nearest = HUGE_VAL;
    for (size_t i = 1; i < tried.size(); ++i) {
        const Trial &a = tried[i - 1], &b = tried[i];
        const double away = std::fabs(100.0 * (a.part + b.part) / 2 - percent);
        if ((a.got - percent) * (b.got - percent) <= 0 && away < nearest) {
            nearest = away;
            lo = &a;
            hi = &b;
        }
    }
    if (lo) {
        best = lo->miss(percent) <= hi->miss(percent) ? *lo : *hi;
        const double lo_side = lo->got - percent;
        double low = lo->q, high = hi->q;
        for (int step = 0; step < BISECTION_STEPS && best.miss(percent) > CLOSE_ENOUGH; ++step) {
            const Trial t = measure(0, (low + high) / 2);
            if (t.miss(percent) < best.miss(percent))
                best = t;
            if ((t.got - percent) * lo_side > 0)
                low = t.q;
            else
                high = t.q;
        }
    }
    WaterFit fit;
    fit.percent = tried.empty() ? 0 : best.got;
    fit.reached = !tried.empty() && best.miss(percent) <= ALLOWED_MISS;
    if (fit.reached) {
        fit.view = bent_heights(s, best.q);
        fit.figures = best.figures;
    }
    return fit;
}
