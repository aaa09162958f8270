// The staged frame's first pass: every sub-band's spans, projected four samples at a
// time, into a row of its own. A column that a sub-band does not write keeps the row
// and colour of the sub-bands before it; the painting pass resolves that.
#include "views/hires_march.h"

#include "views/reciprocals.h"
#include "views/vector.h"
#include "world/world_maps.h"

#include <algorithm>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#include <cstring>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// A sub-band's two rows of cells as read from the maps: the R sub-bands between two
// rows of cells share them, and read them once.
struct CellRows {
    bool valid = false;
    int far_row = 0, far_column = 0, near_row = 0, near_column = 0;
    int32_t begin = 0, end = 0; // the cells read
    std::vector<uint8_t> far_altitude, far_shading, near_altitude, near_shading;
};
// Cells read beyond a sub-band's, for the next sub-bands' (a few samples wider or
// narrower).
constexpr int32_t CELL_MARGIN = 8;

// The samples of one sub-band, from the one that starts its first span to the one
// that ends its last.
struct SubBandSamples {
    std::vector<int32_t> x, y;             // as the projection in doubles gives them
    std::vector<int64_t> exact_x, exact_y; // or, near the camera plane, in integers
    std::vector<int32_t> colour;
    std::vector<int32_t> heights, colours; // R^2 times the blended cells
    std::vector<int32_t> cell_heights, cell_colours;
    CellRows cell_rows; // valid within one call of hires_stage_bands, as the maps may change
};

// Colour sums (0..R^2 255) divided by R^2, rounded, as a product and a shift: with
// M = ceil(2^20 / R^2) the product errs by less than v / 2^20, below the 1 / R^2 that
// separates v / R^2 from the next whole number while v < 2^20 / R^2 (16384 at R = 8).
constexpr int COLOUR_SHIFT = 20;
constexpr uint32_t colour_factor(int32_t r) {
    return static_cast<uint32_t>(((1u << COLOUR_SHIFT) + r * r - 1) / (r * r));
}
constexpr bool colour_division_exact() {
    for (int32_t r = 1; r <= HIRES_MAX_DETAIL; ++r)
        for (int32_t v = 0; v <= r * r * 255; ++v)
            if (((v + r * r / 2) * colour_factor(r)) >> COLOUR_SHIFT !=
                static_cast<uint32_t>((v + r * r / 2) / (r * r)))
                return false;
    return true;
}
static_assert(colour_division_exact());

// The samples of cells 0, 1, ... from each one's first, n in all, R (2..8) a cell:
// sample b of cell k is (R - b) v[k] + b v[k + 1] = R v[k] + b (v[k + 1] - v[k]). Each
// cell stores eight lanes, up to seven past its own for the next cells to write again
// (and past the last sample, where the caller has room).
VECTOR_CLONES void blend_whole_cells(const int32_t* heights, const int32_t* colours, int32_t r,
                                     int32_t n, uint32_t factor, int32_t* height_out,
                                     int32_t* colour_out) {
    const i32x4 low = {0, 1, 2, 3}, high = {4, 5, 6, 7};
    const uint32_t half = static_cast<uint32_t>(r * r / 2);
    for (int32_t i = 0, k = 0; i < n; i += r, ++k) {
        const int32_t h0 = heights[k] * r, dh = heights[k + 1] - heights[k];
        const int32_t c0 = colours[k] * r, dc = colours[k + 1] - colours[k];
        store_vector(height_out + i, h0 + dh * low);
        store_vector(height_out + i + 4, h0 + dh * high);
        // The sums are never negative (both weights are).
        const u32x4 sum_low = reinterpret_cast<u32x4>(c0 + dc * low) + half;
        const u32x4 sum_high = reinterpret_cast<u32x4>(c0 + dc * high) + half;
        store_vector(colour_out + i, (sum_low * factor) >> COLOUR_SHIFT);
        store_vector(colour_out + i + 4, (sum_high * factor) >> COLOUR_SHIFT);
    }
}

// Heights and colours of samples from..from+n-1, each the blend of the four cells
// around it: along the sub-band's two rows of cells first (weights R - c and c), then
// between neighbouring cells (R - a and a), which sums the same four products.
void blend_cells(const HiresMarch& m, const HiresSubBand& s, int32_t from, int32_t n,
                 SubBandSamples& out) {
    const int32_t r = m.detail, c = s.fraction;
    const int32_t cell0 = from / r, cells = (from + n - 1) / r - cell0 + 2;
    out.cell_heights.resize(static_cast<size_t>(cells));
    out.cell_colours.resize(static_cast<size_t>(cells));
    CellRows& kept = out.cell_rows;
    if (!kept.valid || kept.far_row != s.far_row || kept.far_column != s.far_column ||
        kept.near_row != s.near_row || kept.near_column != s.near_column || cell0 < kept.begin ||
        cell0 + cells > kept.end) {
        kept = {true,
                s.far_row,
                s.far_column,
                s.near_row,
                s.near_column,
                std::max(cell0 - CELL_MARGIN, 0),
                cell0 + cells + CELL_MARGIN,
                std::move(kept.far_altitude),
                std::move(kept.far_shading),
                std::move(kept.near_altitude),
                std::move(kept.near_shading)};
        const size_t count = static_cast<size_t>(kept.end - kept.begin);
        kept.far_altitude.resize(count);
        kept.far_shading.resize(count);
        kept.near_altitude.resize(count);
        kept.near_shading.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const int cell = kept.begin + static_cast<int>(i);
            const int far =
                map_index(s.far_row + m.step_row * cell, s.far_column + m.step_column * cell);
            const int near =
                map_index(s.near_row + m.step_row * cell, s.near_column + m.step_column * cell);
            kept.far_altitude[i] = altitude_map[far];
            kept.far_shading[i] = shading_map[far];
            kept.near_altitude[i] = altitude_map[near];
            kept.near_shading[i] = shading_map[near];
        }
    }
    const size_t at = static_cast<size_t>(cell0 - kept.begin);
    const uint8_t* const far_altitude = kept.far_altitude.data() + at;
    const uint8_t* const far_shading = kept.far_shading.data() + at;
    const uint8_t* const near_altitude = kept.near_altitude.data() + at;
    const uint8_t* const near_shading = kept.near_shading.data() + at;
    int32_t* const heights = out.cell_heights.data();
    int32_t* const colours = out.cell_colours.data();
    for (int32_t i = 0; i < cells; ++i) {
        heights[i] = (r - c) * far_altitude[i] + c * near_altitude[i];
        colours[i] = (r - c) * far_shading[i] + c * near_shading[i];
    }
    const uint32_t factor = colour_factor(r);
    const int32_t half = r * r / 2;
    int32_t i = 0;
    size_t k = 0;
    // The first cell's samples from the first one on; then whole cells, a vector each.
    for (int32_t a = from - cell0 * r; r == 1 || a > 0; ++k, a = 0) {
        const int32_t h0 = out.cell_heights[k], h1 = out.cell_heights[k + 1];
        const int32_t c0 = out.cell_colours[k], c1 = out.cell_colours[k + 1];
        for (int32_t b = a; b < r && i < n; ++b, ++i) {
            out.heights[static_cast<size_t>(i)] = (r - b) * h0 + b * h1;
            const int32_t sum = (r - b) * c0 + b * c1;
            out.colour[static_cast<size_t>(i)] =
                static_cast<int32_t>((static_cast<uint32_t>(sum + half) * factor) >> COLOUR_SHIFT);
        }
        if (i == n)
            return;
    }
    blend_whole_cells(out.cell_heights.data() + k, out.cell_colours.data() + k, r, n - i, factor,
                      out.heights.data() + i, out.colour.data() + i);
}

// Columns and rows of the samples, four at a time in doubles. Every numerator and
// denominator is a whole number below 2^53, so exact as a double, and a double
// quotient of two such numbers truncates to the integer quotient: off a whole number,
// a / b lies at least 1 / |b| from it, more than the rounding can move it. False when a
// quotient lies outside 30 bits (a sample near the camera plane; within them, column
// and row stay 32-bit with the centre added): the caller then projects in integers.
VECTOR_CLONES bool project_samples(const HiresMarch& m, const HiresSubBand& s, int32_t from,
                                   int32_t n, SubBandSamples& out) {
    const f64x4 lane = {0, 1, 2, 3};
    const double cs = static_cast<double>(m.column_scale), rs = static_cast<double>(m.row_scale);
    const double rd = static_cast<double>(m.row_divisor);
    const double p0 = static_cast<double>(s.p0 + from * m.dp);
    const double q0 = static_cast<double>(s.q0 + from * m.dq);
    const double dp = static_cast<double>(m.dp), dq = static_cast<double>(m.dq);
    f64x4 p = (lane * dp + p0) * cs;
    f64x4 q = lane * dq + q0;
    const double p_step = 4 * dp * cs, q_step = 4 * dq;
    const double z = static_cast<double>(m.scaled_z);
    const f64x4 limit = f64x4{} + static_cast<double>(1 << 30);
    const int32_t cx = m.centre_x, cy = m.centre_y;
    bool fits = true;
    for (int32_t i = 0; i < n; i += 4) {
        i32x4 blended;
        load_vector(blended, out.heights.data() + i);
        const f64x4 height = __builtin_convertvector(blended, f64x4);
        const f64x4 lane_q = (lane < n - i) ? q : 1.0;
        const f64x4 k = (z - height * (1 << HEIGHT_SHIFT)) * rs;
        const f64x4 column = p / (4.0 * lane_q);
        const f64x4 row = k / (rd * lane_q);
        const f64x4 column_size = column < 0 ? -column : column;
        const f64x4 row_size = row < 0 ? -row : row;
        const auto outside = (column_size > limit) | (row_size > limit);
        for (int k2 = 0; k2 < 4; ++k2)
            if (outside[k2])
                fits = false;
        if (!fits)
            return false;
        store_vector(out.x.data() + i, __builtin_convertvector(column, i32x4) + cx);
        store_vector(out.y.data() + i, __builtin_convertvector(row, i32x4) + cy);
        p += p_step;
        q += q_step;
    }
    return true;
}

// Row clamped to the picture, as the painting takes it.
inline uint16_t clamped_row(int64_t y, int32_t height) {
    return static_cast<uint16_t>(y < 0 ? 0 : (y > height ? height : y));
}

// Columns of the span from one sample to the next, clipped to 0..W-1: row and colour
// advanced by floor(|d| j / w) after j columns, as the stepping rule gives.
VECTOR_INLINE void stage_span(const HiresSample& from, const HiresSample& to, int32_t width,
                              int32_t height, uint16_t* rows, uint8_t* colours) {
    const int64_t w = to.x - from.x;
    if (w <= 0)
        return;
    const int64_t first = std::max<int64_t>(from.x, 0);
    const int64_t end = std::min<int64_t>(to.x, width);
    if (first >= end)
        return;
    const int64_t dy = to.y - from.y;
    const int64_t ady = dy < 0 ? -dy : dy;
    const int32_t dc = to.colour - from.colour;
    const int64_t adc = dc < 0 ? -dc : dc;

    // Usual spans: each slope as one 32.32 rate; floor(n R / 2^32) = floor(n / w) for
    // R = ceil(2^32 / w) whenever n < 2^32 / w, and n = |d| j < |d| w.
    if (w < RECIPROCAL_COUNT &&
        static_cast<uint64_t>(ady) * static_cast<uint64_t>(w * w) < (uint64_t{1} << 32)) {
        const uint64_t reciprocal = RECIPROCALS.of[w];
        const uint64_t row_rate = static_cast<uint64_t>(ady) * reciprocal;
        const uint64_t colour_rate = static_cast<uint64_t>(adc) * reciprocal;
        const uint64_t skipped = static_cast<uint64_t>(first - from.x);
        uint64_t row_sum = skipped * row_rate, colour_sum = skipped * colour_rate;
        const int64_t row_sign = dy < 0 ? -1 : 0;
        const int32_t colour_sign = dc < 0 ? -1 : 0;
        for (int64_t x = first; x < end; ++x, row_sum += row_rate, colour_sum += colour_rate) {
            const int64_t steps = static_cast<int64_t>(row_sum >> 32);
            const int32_t colour_steps = static_cast<int32_t>(colour_sum >> 32);
            rows[x] = clamped_row(from.y + ((steps ^ row_sign) - row_sign), height);
            colours[x] =
                static_cast<uint8_t>(from.colour + ((colour_steps ^ colour_sign) - colour_sign));
        }
        return;
    }

    // Anything steeper or wider: whole steps and remainders, and a start past the
    // left edge stepped in proportion (in 128 bits, for samples far left).
    const int64_t sr = dy < 0 ? -1 : 1;
    const int32_t sc = dc < 0 ? -1 : 1;
    int64_t y = from.y, ey = 0, ec = 0;
    int32_t k = from.colour;
    if (first > from.x) {
        const __int128 skipped = first - from.x;
        y += sr * static_cast<int64_t>(ady * skipped / w);
        ey = static_cast<int64_t>(ady * skipped % w);
        k += sc * static_cast<int32_t>(adc * skipped / w);
        ec = static_cast<int64_t>(adc * skipped % w);
    }
    const int64_t ystep = sr * (ady / w), ry = ady % w;
    const int32_t kstep = sc * static_cast<int32_t>(adc / w);
    const int64_t rc = adc % w;
    for (int64_t x = first;;) {
        rows[x] = clamped_row(y, height);
        colours[x] = static_cast<uint8_t>(k);
        if (++x == end)
            return;
        y += ystep;
        ey += ry;
        if (ey >= w) {
            ey -= w;
            y += sr;
        }
        k += kstep;
        ec += rc;
        if (ec >= w) {
            ec -= w;
            k += sc;
        }
    }
}

// ceil(2^16 / w) for the spans in 16.16 (|d| w^2 < 2^16 keeps w to 256).
constexpr int SHORT_RATE_SHIFT = 16;
constexpr int32_t SHORT_RATE_WIDTH = 256;
constexpr int32_t SMALL_ROW = 1 << 14;
struct ShortRates {
    uint32_t of[SHORT_RATE_WIDTH + 1];
    constexpr ShortRates() : of() {
        for (uint32_t w = 1; w <= SHORT_RATE_WIDTH; ++w)
            of[w] = ((1u << SHORT_RATE_SHIFT) + w - 1) / w;
    }
};
constexpr ShortRates SHORT_RATES;

// A span in 16.16 sums, eight columns a time: the row after j columns is the high half
// of (y0 2^16 + j d R), R = ceil(2^16 / w), exact while |d| w^2 < 2^16 (as for the
// 32.32 rates); a falling sum starts 2^16 - 1 higher, so that the high half is the
// truncated quotient. Columns up to seven past the span's end are written too: the
// next span starts there and writes them again, and those past the sub-band's last
// span lie outside the columns it writes.
VECTOR_INLINE void stage_span_vector(int32_t x0, int32_t y0, int32_t c0, int32_t w, int32_t dy,
                                     int32_t dc, int32_t columns, int32_t height, uint16_t* rows,
                                     uint8_t* colours) {
    const uint32_t reciprocal = SHORT_RATES.of[w];
    const u32x4 lane = {0, 1, 2, 3};
    const uint32_t row_step = static_cast<uint32_t>(dy) * reciprocal;
    const uint32_t colour_step = static_cast<uint32_t>(dc) * reciprocal;
    const u32x4 row_start =
        (static_cast<uint32_t>(y0) << SHORT_RATE_SHIFT) + (dy < 0 ? 0xFFFFu : 0u) + lane * row_step;
    const u32x4 colour_start = (static_cast<uint32_t>(c0) << SHORT_RATE_SHIFT) +
                               (dc < 0 ? 0xFFFFu : 0u) + lane * colour_step;
    u32x4 row_sum[2] = {row_start, row_start + 4 * row_step};
    u32x4 colour_sum[2] = {colour_start, colour_start + 4 * colour_step};
    const i32x4 bottom = i32x4{} + height;
    for (int32_t i = 0; i < columns; i += 8) {
        i32x4 row[2];
        for (int h = 0; h < 2; ++h) {
            row[h] = reinterpret_cast<i32x4>(row_sum[h]) >> SHORT_RATE_SHIFT;
            row[h] = row[h] < 0 ? 0 : row[h];
            row[h] = row[h] > bottom ? bottom : row[h];
            row_sum[h] += 8 * row_step;
        }
        // The low halves of the rows, and the whole parts of the colour sums.
        const u8x16 row_bytes =
            hires_even_halves(reinterpret_cast<u8x16>(row[0]), reinterpret_cast<u8x16>(row[1]));
        const u8x16 words = hires_even_halves(reinterpret_cast<u8x16>(colour_sum[0] >> 16),
                                              reinterpret_cast<u8x16>(colour_sum[1] >> 16));
        const u8x16 colour_bytes = hires_even_bytes(words, words);
        store_vector(rows + x0 + i, row_bytes);
        std::memcpy(colours + x0 + i, &colour_bytes, 8);
        colour_sum[0] += 8 * colour_step;
        colour_sum[1] += 8 * colour_step;
    }
}

// Spans of up to eight columns, nearly all of a far field's: floor(j |d| / w) for
// j < w <= 8 is the high half of |d| F[w][j] with F[w][j] = ceil(j 2^16 / w), as
// |d| w < 2^16 keeps its error below the 1 / w that separates j |d| / w from the next
// whole number. Lanes j >= w hold 0.
constexpr int32_t SHORT_COLUMNS = 8;
struct SpanFractions {
    alignas(16) uint16_t of[SHORT_COLUMNS + 1][SHORT_COLUMNS];
    constexpr SpanFractions() : of() {
        for (uint32_t w = 1; w <= SHORT_COLUMNS; ++w)
            for (uint32_t j = 0; j < w; ++j)
                of[w][j] = static_cast<uint16_t>(((j << 16) + w - 1) / w);
    }
};
constexpr SpanFractions SPAN_FRACTIONS;
constexpr bool span_fractions_exact() {
    for (uint32_t w = 1; w <= SHORT_COLUMNS; ++w)
        for (uint32_t j = 0; j < w; ++j)
            for (uint32_t d = 0; d <= HIRES_MAX_HEIGHT; ++d)
                if ((d * SPAN_FRACTIONS.of[w][j]) >> 16 != j * d / w)
                    return false;
    return true;
}
static_assert(span_fractions_exact());

typedef uint16_t u16x8 __attribute__((vector_size(16)));
// The high halves of the products of 16-bit lanes (one instruction where SSE2 is there).
VECTOR_INLINE u16x8 high_products(const u16x8& a, const u16x8& b) {
#ifdef __SSE2__
    return reinterpret_cast<u16x8>(
        _mm_mulhi_epu16(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
#else
    typedef uint32_t u32x8 __attribute__((vector_size(32)));
    return __builtin_convertvector(
        (__builtin_convertvector(a, u32x8) * __builtin_convertvector(b, u32x8)) >> 16, u16x8);
#endif
}

// A span of 1 to 8 columns whose rows both lie on the picture (so none is clamped),
// starting on it: eight columns stored, those past its end for the spans after it to
// write again (the sub-band's last span's lie outside the columns it writes).
// Its values in every lane: the first row and colour, the sizes |d| of their changes
// and the signs of d (0 or 0xFFFF).
struct ShortSpan {
    u16x8 row, colour, row_size, colour_size, row_sign, colour_sign;
};
VECTOR_INLINE void store_short_span(const ShortSpan& span, int32_t w, uint16_t* rows,
                                    uint8_t* colours) {
    u16x8 fractions;
    load_vector(fractions, SPAN_FRACTIONS.of[w]);
    const u16x8 row_steps = high_products(span.row_size, fractions);
    const u16x8 colour_steps = high_products(span.colour_size, fractions);
    store_vector(rows, span.row + ((row_steps ^ span.row_sign) - span.row_sign));
    const u16x8 colour = span.colour + ((colour_steps ^ span.colour_sign) - span.colour_sign);
    const u8x16 colour_bytes =
        hires_even_bytes(reinterpret_cast<u8x16>(colour), reinterpret_cast<u8x16>(colour));
    std::memcpy(colours, &colour_bytes, 8);
}

VECTOR_INLINE void stage_short_span(int32_t x0, int32_t y0, int32_t c0, int32_t w, int32_t dy,
                                    int32_t dc, uint16_t* rows, uint8_t* colours) {
    const uint16_t falling_row = dy < 0 ? 0xFFFF : 0, falling_colour = dc < 0 ? 0xFFFF : 0;
    const ShortSpan span = {u16x8{} + static_cast<uint16_t>(y0),
                            u16x8{} + static_cast<uint16_t>(c0),
                            u16x8{} + static_cast<uint16_t>(dy < 0 ? -dy : dy),
                            u16x8{} + static_cast<uint16_t>(dc < 0 ? -dc : dc),
                            u16x8{} + falling_row,
                            u16x8{} + falling_colour};
    store_short_span(span, w, rows + x0, colours + x0);
}

// Four spans' values, each 32-bit lane the value twice (all below 2^16), so that lane
// K spread over a vector is the value in every 16-bit lane.
struct ShortSpans {
    i32x4 x, w, row, colour, row_size, colour_size, row_sign, colour_sign;
};
template <int K>
VECTOR_INLINE void store_grouped_span(const ShortSpans& s, uint16_t* rows, uint8_t* colours) {
    auto lane = [](const i32x4& v) {
        return reinterpret_cast<u16x8>(__builtin_shufflevector(v, v, K, K, K, K));
    };
    const ShortSpan span = {lane(s.row),         lane(s.colour),   lane(s.row_size),
                            lane(s.colour_size), lane(s.row_sign), lane(s.colour_sign)};
    store_short_span(span, s.w[K], rows + s.x[K], colours + s.x[K]);
}

// The spans of the n samples of a sub-band into its rows; the run of columns they
// write.
VECTOR_CLONES Interval stage_spans(const HiresMarch& m, const SubBandSamples& samples, int32_t n,
                                   bool exact, uint16_t* rows, uint8_t* colours);

void stage_sub_band(const HiresMarch& m, int32_t band, SubBandSamples& samples) {
    HiresView& v = *m.view;
    Interval& written = v.band_written[static_cast<size_t>(band)];
    written = {m.width, 0};
    HiresSubBand s;
    if (!hires_sub_band(m, band, s))
        return;
    const int32_t first = hires_first_right_of(m, s, 0);
    if (first >= s.visible.end)
        return;
    const int32_t stop = hires_first_right_of(m, s, m.width - 1);
    const int32_t last = stop < s.visible.end ? stop : s.visible.end - 1;
    // The first visible sample's span starts at the right edge, and so is empty.
    const bool from_left = first > s.visible.begin;
    const int32_t from = from_left ? first - 1 : first;
    const int32_t n = last - from + 1;
    const size_t room = static_cast<size_t>(n) + 8;
    if (samples.x.size() < room) {
        samples.x.resize(room);
        samples.y.resize(room);
        samples.exact_x.resize(room);
        samples.exact_y.resize(room);
        samples.colour.resize(room);
        samples.heights.resize(room);
        samples.colours.resize(room);
    }
    blend_cells(m, s, from, n, samples);
    for (size_t i = static_cast<size_t>(n); i < room; ++i)
        samples.heights[i] = 0;
    const bool exact = !project_samples(m, s, from, n, samples);
    if (exact)
        for (int32_t i = 0; i < n; ++i) {
            const HiresSample sample = hires_project(m, s, from + i);
            samples.exact_x[static_cast<size_t>(i)] = sample.x;
            samples.exact_y[static_cast<size_t>(i)] = sample.y;
        }
    const size_t offset = static_cast<size_t>(band) * static_cast<size_t>(v.band_stride);
    written = stage_spans(m, samples, n, exact, v.band_rows.data() + offset,
                          v.band_colours.data() + offset);
}

// Any span but the short ones: wider (in 16.16 vectors where the rates are exact) or
// steeper, reaching past the picture's rows or starting left of it. A call of its own
// (as each form by processor is), so that the short spans' loop keeps its values in registers.
VECTOR_CLONES void stage_other_span(const HiresSample& previous, const HiresSample& next,
                                    int32_t width, int32_t height, uint16_t* rows,
                                    uint8_t* colours) {
    const int64_t w = next.x - previous.x;
    if (w > 0 && previous.x >= 0 && previous.x < width && previous.y > -SMALL_ROW &&
        previous.y < SMALL_ROW && next.y > -SMALL_ROW && next.y < SMALL_ROW &&
        w <= SHORT_RATE_WIDTH) {
        const int32_t dy = static_cast<int32_t>(next.y - previous.y);
        const int32_t dc = next.colour - previous.colour;
        const uint32_t ady = static_cast<uint32_t>(dy < 0 ? -dy : dy);
        const uint32_t adc = static_cast<uint32_t>(dc < 0 ? -dc : dc);
        const uint64_t square = static_cast<uint64_t>(w * w);
        if ((ady > adc ? ady : adc) * square < (uint64_t{1} << SHORT_RATE_SHIFT)) {
            const int32_t x0 = static_cast<int32_t>(previous.x);
            const int32_t stop = next.x < width ? static_cast<int32_t>(next.x) : width;
            stage_span_vector(x0, static_cast<int32_t>(previous.y), previous.colour,
                              static_cast<int32_t>(w), dy, dc, stop - x0, height, rows, colours);
            return;
        }
    }
    stage_span(previous, next, width, height, rows, colours);
}

template <typename T>
VECTOR_INLINE Interval stage_spans_of(const HiresMarch& m, const T* xs, const T* ys,
                                      const int32_t* cs, int32_t n, uint16_t* rows,
                                      uint8_t* colours) {
    // Without a sample left of the screen, the first one's span (from column W) is
    // empty: it only becomes the previous sample. Along a band that runs left to right the columns
    // never fall, so its spans write one run of columns.
    const int64_t begin = std::max<int64_t>(xs[0], 0);
    const int64_t end = std::min<int64_t>(xs[n - 1], m.width);
    if (begin >= end)
        return {m.width, 0};
    const uint64_t width = static_cast<uint64_t>(m.width), height = static_cast<uint64_t>(m.height);
    auto span = [&](int32_t i) {
        const int64_t px = xs[i - 1], py = ys[i - 1], nx = xs[i], ny = ys[i];
        const int32_t pc = cs[i - 1], nc = cs[i];
        const int64_t w = nx - px;
        if (static_cast<uint64_t>(w - 1) < static_cast<uint64_t>(SHORT_COLUMNS) &&
            static_cast<uint64_t>(px) < width && static_cast<uint64_t>(py) <= height &&
            static_cast<uint64_t>(ny) <= height) [[likely]]
            stage_short_span(static_cast<int32_t>(px), static_cast<int32_t>(py), pc,
                             static_cast<int32_t>(w), static_cast<int32_t>(ny - py), nc - pc, rows,
                             colours);
        else
            stage_other_span(HiresSample{px, py, pc}, HiresSample{nx, ny, nc}, m.width, m.height,
                             rows, colours);
    };
    int32_t i = 1;
    if constexpr (sizeof(T) == sizeof(int32_t)) {
        // Four spans at a time, found short together and set up in vectors. Columns
        // differ by w modulo 2^32: with the first one on the picture and w in 1..8,
        // that is their difference.
        const u32x4 columns = u32x4{} + static_cast<uint32_t>(m.width);
        const u32x4 rows_down = u32x4{} + static_cast<uint32_t>(m.height);
        for (; i + 4 <= n; i += 4) {
            i32x4 x0, x1, y0, y1, c0, c1;
            load_vector(x0, xs + i - 1);
            load_vector(x1, xs + i);
            load_vector(y0, ys + i - 1);
            load_vector(y1, ys + i);
            load_vector(c0, cs + i - 1);
            load_vector(c1, cs + i);
            const u32x4 w = reinterpret_cast<u32x4>(x1) - reinterpret_cast<u32x4>(x0);
            const i32x4 usual = (w - 1 < static_cast<uint32_t>(SHORT_COLUMNS)) &
                                (reinterpret_cast<u32x4>(x0) < columns) &
                                (reinterpret_cast<u32x4>(y0) <= rows_down) &
                                (reinterpret_cast<u32x4>(y1) <= rows_down);
            const u64x2 all = reinterpret_cast<u64x2>(usual);
            if ((all[0] & all[1]) != ~uint64_t{0}) {
                for (int k = 0; k < 4; ++k)
                    span(i + k);
                continue;
            }
            const i32x4 dy = y1 - y0, dc = c1 - c0;
            const i32x4 row_sign = dy >> 31, colour_sign = dc >> 31;
            auto twice = [](const i32x4& v) { return v | (v << 16); };
            const ShortSpans spans = {x0,
                                      reinterpret_cast<i32x4>(w),
                                      twice(y0),
                                      twice(c0),
                                      twice((dy ^ row_sign) - row_sign),
                                      twice((dc ^ colour_sign) - colour_sign),
                                      row_sign,
                                      colour_sign};
            store_grouped_span<0>(spans, rows, colours);
            store_grouped_span<1>(spans, rows, colours);
            store_grouped_span<2>(spans, rows, colours);
            store_grouped_span<3>(spans, rows, colours);
        }
    }
    for (; i < n; ++i)
        span(i);
    return {static_cast<int32_t>(begin), static_cast<int32_t>(end)};
}

VECTOR_CLONES Interval stage_spans(const HiresMarch& m, const SubBandSamples& samples, int32_t n,
                                   bool exact, uint16_t* rows, uint8_t* colours) {
    if (exact)
        return stage_spans_of(m, samples.exact_x.data(), samples.exact_y.data(),
                              samples.colour.data(), n, rows, colours);
    return stage_spans_of(m, samples.x.data(), samples.y.data(), samples.colour.data(), n, rows,
                          colours);
}

} // namespace

bool hires_stage_fits(const HiresView& v, int32_t bands) {
    return static_cast<int64_t>(bands) * v.band_stride <= v.stage_limit;
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// prefetchw (a bit of the extended features): processors without it may not take it.
bool has_prefetchw() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(0x80000001u, &a, &b, &c, &d) != 0 && (c & (1u << 8)) != 0;
}
const bool PREFETCHW = has_prefetchw();
#endif

// Asks for a sub-band's rows and colours to be owned by this core: the painters of the
// last frame, on other cores, keep copies of them, and a store to such a line waits for
// those to be dropped. Asked one sub-band ahead, that wait passes during its work.
void claim_sub_band(const HiresView& v, int32_t band) {
#if defined(__x86_64__) || defined(__i386__)
    if (!PREFETCHW)
        return;
    const size_t offset = static_cast<size_t>(band) * static_cast<size_t>(v.band_stride);
    const char* rows = reinterpret_cast<const char*>(v.band_rows.data() + offset);
    const char* colours = reinterpret_cast<const char*>(v.band_colours.data() + offset);
    const size_t row_bytes = static_cast<size_t>(v.band_stride) * sizeof(uint16_t);
    for (size_t at = 0; at < row_bytes; at += 64)
        asm volatile("prefetchw %0" : : "m"(rows[at]));
    for (size_t at = 0; at < row_bytes / 2; at += 64)
        asm volatile("prefetchw %0" : : "m"(colours[at]));
#else
    (void)v;
    (void)band;
#endif
}

} // namespace

void hires_stage_bands(const HiresMarch& m, int32_t first, int32_t end) {
    static thread_local SubBandSamples samples;
    samples.cell_rows.valid = false;
    claim_sub_band(*m.view, first);
    for (int32_t band = first; band < end; ++band) {
        if (band + 1 < end)
            claim_sub_band(*m.view, band + 1);
        stage_sub_band(m, band, samples);
    }
}
