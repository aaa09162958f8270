// The picture scaled on the CPU in integers: each axis is a table of taps made once
// per output size, each source row is scaled across once, and every output row is a
// copy of one scaled row or a blend of two neighbours.
#include "hosts/window_present.h"

#include "machine/host.h"

#include <algorithm>
#include <cstring>

namespace {

// The 4:3 rectangle of a VGA monitor inside an area, centred.
ScreenRect four_by_three(int w, int h) {
    ScreenRect r;
    if (static_cast<int64_t>(w) * 3 > static_cast<int64_t>(h) * 4) {
        r.h = h;
        r.w = h * 4 / 3;
    } else {
        r.w = w;
        r.h = w * 3 / 4;
    }
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}

// The largest rectangle of a picture's own shape inside an area, centred.
ScreenRect own_shape_area(int w, int h, int source_w, int source_h) {
    ScreenRect r;
    if (static_cast<int64_t>(w) * source_h > static_cast<int64_t>(h) * source_w) {
        r.h = h;
        r.w = static_cast<int>(static_cast<int64_t>(h) * source_w / source_h);
    } else {
        r.w = w;
        r.h = static_cast<int>(static_cast<int64_t>(w) * source_h / source_w);
    }
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}

// Whole multiples kx across and ky down with ky the nearest to 1.2 kx (a VGA pixel's
// shape), or fewer rows, but never fewer than kx, when the output is too low.
bool pixel_multiples(int w, int h, int& kx, int& ky) {
    for (kx = w / PICTURE_WIDTH; kx >= 1; --kx) {
        ky = std::min((kx * 12 + 5) / 10, h / PICTURE_HEIGHT);
        if (ky >= kx)
            return true;
    }
    return false;
}

int multiple_for(Scaling scaling, int source, int output) {
    if (scaling == SCALING_SMOOTH)
        return 1;
    return std::max(1, (output + source - 1) / source); // the next whole multiple
}

// One channel pair at a time: red and blue share a word, green has its own.
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t v = 256 - w;
    const uint32_t rb = (((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * w + 0x800080u) >> 8) & 0xFF00FFu;
    const uint32_t g = (((a & 0x00FF00u) * v + (b & 0x00FF00u) * w + 0x008000u) >> 8) & 0x00FF00u;
    return 0xFF000000u | rb | g;
}

// A row of 0xAARRGGBB pixels, or of palette indices through their colours.
struct DirectRow {
    const uint32_t* pixels;
    uint32_t operator[](int i) const { return pixels[i]; }
};
struct IndexedRow {
    const uint8_t* indices;
    const uint32_t* colours;
    uint32_t operator[](int i) const { return colours[indices[i]]; }
};

typedef uint8_t u8x8 __attribute__((vector_size(8)));
typedef uint16_t u16x8 __attribute__((vector_size(16)));

// Two pixels' channels blended as in blend(), each (a v + b w + 128) >> 8 in a 16-bit
// lane: the sum stays below 65536, and weight 0 gives a back whole.
inline void blend_two(const uint32_t* a, const uint32_t* b, const uint16_t* weights,
                      uint32_t* out) {
    u8x8 va, vb;
    u16x8 w;
    std::memcpy(&va, a, 8);
    std::memcpy(&vb, b, 8);
    std::memcpy(&w, weights, 16);
    const u16x8 sum = __builtin_convertvector(va, u16x8) * (256 - w) +
                      __builtin_convertvector(vb, u16x8) * w + 128;
    const u8x8 r = __builtin_convertvector(sum >> 8, u8x8);
    std::memcpy(out, &r, 8);
}

// A source row scaled across: its two neighbours fetched for each output pixel, then
// blended in vectors.
template <class Row> void scale_row(const ScalePlan& plan, int n, Row src, uint32_t* out) {
    const AxisTap* taps = plan.columns.data();
    const int* next = plan.column_next.data();
    const uint16_t* weights = plan.column_weights.data();
    int x = 0;
    for (; x + 2 <= n; x += 2) {
        const uint32_t a[2] = {src[taps[x].index], src[taps[x + 1].index]};
        if ((taps[x].weight | taps[x + 1].weight) == 0) {
            // Whole multiples: a pixel repeated.
            out[x] = a[0];
            out[x + 1] = a[1];
            continue;
        }
        const uint32_t b[2] = {src[next[x]], src[next[x + 1]]};
        blend_two(a, b, weights + 4 * x, out + x);
    }
    for (; x < n; ++x) {
        const AxisTap t = taps[x];
        out[x] = t.weight == 0
                     ? src[t.index]
                     : blend(src[t.index], src[t.index + 1], static_cast<uint32_t>(t.weight));
    }
}

// The same blend byte by byte (alpha 255 stays 255): 16-bit lanes that vectorise.
void blend_rows(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, int n) {
    const auto* pa = reinterpret_cast<const uint8_t*>(a);
    const auto* pb = reinterpret_cast<const uint8_t*>(b);
    auto* po = reinterpret_cast<uint8_t*>(out);
    const uint16_t wb = static_cast<uint16_t>(w), wa = static_cast<uint16_t>(256 - w);
    for (int i = 0; i < n * 4; ++i)
        po[i] = static_cast<uint8_t>((pa[i] * wa + pb[i] * wb + 128) >> 8);
}

} // namespace

ScreenRect picture_area(int out_w, int out_h, Scaling scaling) {
    if (out_w <= 0 || out_h <= 0)
        return ScreenRect{};
    int kx = 0, ky = 0;
    if (scaling == SCALING_PIXEL && pixel_multiples(out_w, out_h, kx, ky)) {
        ScreenRect r;
        r.w = PICTURE_WIDTH * kx;
        r.h = PICTURE_HEIGHT * ky;
        r.x = (out_w - r.w) / 2;
        r.y = (out_h - r.h) / 2;
        return r;
    }
    // Too small for whole multiples: the 4:3 shape, as the other scalings.
    return four_by_three(out_w, out_h);
}

void axis_taps(int source, int output, int multiple, std::vector<AxisTap>& taps) {
    taps.assign(static_cast<size_t>(std::max(output, 0)), AxisTap{0, 0});
    const int64_t big = static_cast<int64_t>(source) * multiple; // the repeated size
    for (int o = 0; o < output; ++o) {
        AxisTap& t = taps[static_cast<size_t>(o)];
        if (big == output) {
            t.index = o / multiple;
            continue;
        }
        // The centre of output pixel o in repeated pixels, less half a pixel, as a
        // fraction num / den: the left neighbour is its whole part.
        const int64_t den = 2 * static_cast<int64_t>(output);
        const int64_t num = (2 * static_cast<int64_t>(o) + 1) * big - output;
        int64_t left = 0, weight = 0;
        if (num > 0) {
            left = num / den;
            weight = ((num % den) * 256 + den / 2) / den;
            if (weight == 256) {
                ++left;
                weight = 0;
            }
        }
        if (left >= big - 1) {
            left = big - 1;
            weight = 0;
        }
        const int a = static_cast<int>(left / multiple);
        const int b = static_cast<int>((left + 1) / multiple);
        t.index = a;
        t.weight = a == b ? 0 : static_cast<int>(weight);
    }
}

void plan_scale(ScalePlan& plan, int out_w, int out_h, Scaling scaling, int source_w, int source_h,
                bool own_shape) {
    plan.out_w = out_w;
    plan.out_h = out_h;
    plan.scaling = scaling;
    plan.source_w = std::max(source_w, 1);
    plan.source_h = std::max(source_h, 1);
    plan.own_shape = own_shape;
    const bool screen = plan.source_w == PICTURE_WIDTH && plan.source_h == PICTURE_HEIGHT;
    plan.area = picture_area(out_w, out_h, screen ? scaling : SCALING_SHARP);
    if (!screen && own_shape && plan.source_w * 5 != plan.source_h * 8 && out_w > 0 && out_h > 0)
        plan.area = own_shape_area(out_w, out_h, plan.source_w, plan.source_h);
    const int w = plan.area.w, h = plan.area.h;
    axis_taps(plan.source_w, w, multiple_for(scaling, plan.source_w, w), plan.columns);
    axis_taps(plan.source_h, h, multiple_for(scaling, plan.source_h, h), plan.rows);
    plan.column_next.resize(plan.columns.size());
    plan.column_weights.resize(4 * plan.columns.size());
    for (size_t x = 0; x < plan.columns.size(); ++x) {
        const AxisTap t = plan.columns[x];
        // A tap of weight 0 may stand on the row's last pixel: its neighbour, unused,
        // is then that pixel again.
        plan.column_next[x] = t.weight == 0 ? t.index : t.index + 1;
        for (size_t k = 0; k < 4; ++k)
            plan.column_weights[4 * x + k] = static_cast<uint16_t>(t.weight);
    }
    plan.scaled_rows.assign(2 * static_cast<size_t>(std::max(w, 0)), 0);
    plan.scaled_row[0] = plan.scaled_row[1] = -1;
}

namespace {

// Source row y scaled across, from its slot or scaled now into it.
template <class Source> const uint32_t* scaled_row(ScalePlan& plan, Source source, int y) {
    const int w = plan.area.w;
    uint32_t* slot = plan.scaled_rows.data() + static_cast<int64_t>(y & 1) * w;
    if (plan.scaled_row[y & 1] != y) {
        scale_row(plan, w, source(y), slot);
        plan.scaled_row[y & 1] = y;
    }
    return slot;
}

template <class Source> void scale_rows(ScalePlan& plan, Source source, uint32_t* dst, int pitch) {
    const int w = plan.area.w, h = plan.area.h;
    if (w <= 0 || h <= 0)
        return;
    if (w == plan.source_w && h == plan.source_h) {
        // Already the area's size (a picture made for it): rows copied as they are.
        for (int r = 0; r < h; ++r) {
            const auto row = source(r);
            uint32_t* out = dst + static_cast<int64_t>(r) * pitch;
            for (int x = 0; x < w; ++x)
                out[x] = row[x];
        }
        return;
    }
    // A new picture: what the slots hold is the last one's.
    plan.scaled_row[0] = plan.scaled_row[1] = -1;
    for (int r = 0; r < h; ++r) {
        const AxisTap t = plan.rows[static_cast<size_t>(r)];
        uint32_t* out = dst + static_cast<int64_t>(r) * pitch;
        const uint32_t* a = scaled_row(plan, source, t.index);
        if (t.weight == 0)
            std::memcpy(out, a, static_cast<size_t>(w) * 4);
        else
            blend_rows(a, scaled_row(plan, source, t.index + 1), static_cast<uint32_t>(t.weight),
                       out, w);
    }
}

} // namespace

void scale_picture(ScalePlan& plan, const uint32_t* picture, uint32_t* dst, int pitch) {
    const int64_t source_w = plan.source_w;
    scale_rows(
        plan, [&](int y) { return DirectRow{picture + y * source_w}; }, dst, pitch);
}

void scale_indexed_picture(ScalePlan& plan, const uint8_t* indices, const uint32_t* colours,
                           uint32_t* dst, int pitch) {
    const int64_t source_w = plan.source_w;
    scale_rows(
        plan,
        [&](int y) {
            return IndexedRow{indices + y * source_w, colours};
        },
        dst, pitch);
}

void pointer_to_driver(const ScreenRect& area, int x, int y, int& driver_x, int& driver_y) {
    const int w = std::max(area.w, 1), h = std::max(area.h, 1);
    driver_x = std::clamp(static_cast<int>(static_cast<int64_t>(x - area.x) * 640 / w), 0, 639);
    driver_y = std::clamp(static_cast<int>(static_cast<int64_t>(y - area.y) * 200 / h), 0, 199);
}
