// The staged frame's painting: each column's rows resolved band by band from the
// staged sub-bands, and every pixel painted once (a strip only where no nearer strip
// covers it) into a tile of sixteen columns, row-major, sixteen columns a row at a
// time; then the tile copied into the picture.
//
// Row sets: set 0 is the frame's start (the previous buffer), set b + 1 the column
// buffer after sub-band b, and the last set the ground's closing call (every column at
// the bottom row). A strip runs from set b - 1's row down to set b's; rows from the
// lowest row of sets b, b + 1, ... down are painted again by the strips after b, so
// strip b shows only above that row, and its stores may run past it.
#include "views/hires_march.h"

#include "views/vector.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Rows (0..4320) and columns (0..7680) in sixteen signed 16-bit lanes, which every
// target compares in vectors: one 32-byte vector with AVX2, elsewhere two 8-lane halves
// (GCC takes a comparison or selection of a 32-byte vector apart lane by lane on a
// 16-byte target: SSE2, NEON, SIMD128). Kept in a record, whose functions pass no
// 32-byte vector by value (that would change the calling convention without AVX).
constexpr int LANES = 16;
template <typename V, typename U, int N> struct Lanes {
    typedef V Part;
    typedef U Unsigned;
    static constexpr int PARTS = N, PER_PART = LANES / N;
    V part[N];
    // Copied a part at a time: without AVX the record of a 32-byte vector is copied
    // as a block, in 16-byte moves that a 32-byte load then waits for.
    Lanes() = default;
    VECTOR_INLINE Lanes(const Lanes& other) {
        for (int i = 0; i < N; ++i)
            part[i] = other.part[i];
    }
    VECTOR_INLINE Lanes& operator=(const Lanes& other) {
        for (int i = 0; i < N; ++i)
            part[i] = other.part[i];
        return *this;
    }
    int16_t operator[](int i) const { return part[i / PER_PART][i % PER_PART]; }
};
typedef int16_t i16x8 __attribute__((vector_size(16)));
typedef Lanes<i16x8, u16x8, 2> Halves;
#ifdef X86_AVX2_FORMS
typedef int16_t i16x16 __attribute__((vector_size(32)));
typedef uint16_t u16x16 __attribute__((vector_size(32)));
typedef Lanes<i16x16, u16x16, 1> Whole;
#endif

#define LANES_OPERATOR(op, how)                                                                    \
    template <typename V, typename U, int N>                                                       \
    VECTOR_INLINE Lanes<V, U, N> operator op(const Lanes<V, U, N>& a, const Lanes<V, U, N>& b) {   \
        Lanes<V, U, N> r;                                                                          \
        for (int i = 0; i < N; ++i)                                                                \
            r.part[i] = how;                                                                       \
        return r;                                                                                  \
    }
#define LANES_OPERATOR_OF_VALUE(op, how)                                                           \
    template <typename V, typename U, int N>                                                       \
    VECTOR_INLINE Lanes<V, U, N> operator op(const Lanes<V, U, N>& a, int16_t b) {                 \
        Lanes<V, U, N> r;                                                                          \
        for (int i = 0; i < N; ++i)                                                                \
            r.part[i] = how;                                                                       \
        return r;                                                                                  \
    }
// Sums and differences wrap (the rows' offsets step past 2^15 - 1).
LANES_OPERATOR(+,
               reinterpret_cast<V>(reinterpret_cast<U>(a.part[i]) + reinterpret_cast<U>(b.part[i])))
LANES_OPERATOR(-,
               reinterpret_cast<V>(reinterpret_cast<U>(a.part[i]) - reinterpret_cast<U>(b.part[i])))
LANES_OPERATOR(&, a.part[i] & b.part[i])
LANES_OPERATOR(^, a.part[i] ^ b.part[i])
LANES_OPERATOR(<, a.part[i] < b.part[i])
LANES_OPERATOR(>, a.part[i] > b.part[i])
LANES_OPERATOR(>=, a.part[i] >= b.part[i])
LANES_OPERATOR(==, a.part[i] == b.part[i])
LANES_OPERATOR(!=, a.part[i] != b.part[i])
// Against one value in every lane.
LANES_OPERATOR_OF_VALUE(<, a.part[i] < b)
LANES_OPERATOR_OF_VALUE(>=, a.part[i] >= b)
LANES_OPERATOR_OF_VALUE(&, a.part[i] & b)
#undef LANES_OPERATOR
#undef LANES_OPERATOR_OF_VALUE
template <typename V, typename U, int N>
VECTOR_INLINE Lanes<V, U, N> operator-(const Lanes<V, U, N>& a) {
    return Lanes<V, U, N>{} - a;
}

// Lanes of a where the mask's are -1, else of b.
template <typename R> VECTOR_INLINE R pick(const R& mask, const R& a, const R& b) {
    R r;
    for (int i = 0; i < R::PARTS; ++i)
        r.part[i] = mask.part[i] ? a.part[i] : b.part[i];
    return r;
}
template <typename R> VECTOR_INLINE R lowest(const R& a, const R& b) {
    return pick(a < b, a, b);
}

// A value in every lane, as a difference: GCC builds a zero vector plus the value, or
// its lanes set one by one, 8 lanes at a time before the AVX2 form inlines it, where it
// broadcasts a difference in one step.
template <typename R> VECTOR_INLINE R splat(int32_t value) {
    R r;
    for (int i = 0; i < R::PARTS; ++i)
        r.part[i] = reinterpret_cast<typename R::Part>(typename R::Unsigned{} -
                                                       static_cast<uint16_t>(-value));
    return r;
}

// Loaded and stored a part at a time, so that the parts stay in registers.
template <typename R> VECTOR_INLINE void load_lanes(R& r, const void* from) {
    for (int i = 0; i < R::PARTS; ++i)
        load_vector(r.part[i], static_cast<const char*>(from) + i * sizeof r.part[i]);
}
template <typename R> VECTOR_INLINE void store_lanes(void* to, const R& r) {
    for (int i = 0; i < R::PARTS; ++i)
        store_vector(static_cast<char*>(to) + i * sizeof r.part[i], r.part[i]);
}

// The low bytes of the sixteen lanes.
template <typename R> VECTOR_INLINE u8x16 low_bytes(const R& v) {
    if constexpr (R::PARTS == 2)
        return hires_even_bytes(reinterpret_cast<u8x16>(v.part[0]),
                                reinterpret_cast<u8x16>(v.part[1]));
    else
        return hires_low_bytes_of_halves(v.part[0]);
}
constexpr size_t PREFETCH_BANDS = 12;

// Strips up to this tall step their colour by an 8.24 rate: from ceil(2^40 / h) it is
// at least 2^24 |d| / h and less than 1.004 above, so r times it errs by under
// 1.004 r / 2^24, below the 1 / h that separates r |d| / h from the next whole number
// for every r < h while 1.004 h^2 < 2^24. Taller strips (pictures over 4087 rows) step
// an error accumulator.
constexpr int32_t RATE_ROWS = 4087;
struct RateReciprocals {
    uint64_t of[RATE_ROWS + 1];
    constexpr RateReciprocals() : of() {
        for (uint64_t h = 1; h <= RATE_ROWS; ++h)
            of[h] = ((uint64_t{1} << 40) + h - 1) / h;
    }
};
constexpr RateReciprocals RATE_RECIPROCALS;

// Strips up to 256 rows (nearly all) take |d| ceil(2^24 / h) instead, which errs by
// under |d| <= 255, below the 2^24 / h^2 that the steps' exactness allows (as above)
// while 255 h^2 < 2^24; of[0] = 0 gives the rate 0 of a strip not stepped.
constexpr int32_t SHORT_STRIP_ROWS = 256;
struct ShortStripRates {
    uint32_t of[SHORT_STRIP_ROWS + 1];
    constexpr ShortStripRates() : of() {
        for (uint32_t h = 1; h <= SHORT_STRIP_ROWS; ++h)
            of[h] = ((1u << 24) + h - 1) / h;
    }
};
constexpr ShortStripRates SHORT_STRIP_RATES;

// The whole steps floor(r |d| / h) of a strip's colour in 8.24, the rate of each of
// sixteen columns' strips; columns of no strip take 0.
struct StripRates {
    alignas(16) uint32_t rate[LANES];
};

// Strips taller than RATE_ROWS (pictures over 4087 rows): the colour stepped by an
// error accumulator, row by row, into the lane's bytes of the tile.
void paint_tall_strip(u8x16* tile, int lane, int32_t top, int32_t count, int32_t h, int32_t k,
                      int32_t d) {
    const int32_t ad = d < 0 ? -d : d, s = d < 0 ? -1 : 1;
    const int32_t q = ad / h, rem = ad % h;
    int32_t e = 0;
    for (int32_t r = 0; r < count; ++r) {
        tile[top + r][lane] = static_cast<uint8_t>(k);
        k += s * q;
        e += rem;
        if (e >= h) {
            e -= h;
            k += s;
        }
    }
}

// One task's sixteen columns, set by set.
template <typename R> struct ColumnSets {
    std::vector<R, CacheLineAllocator<R>> rows, ends;
    std::vector<u8x16, CacheLineAllocator<u8x16>> colours;
    std::vector<int32_t> shown; // the sets whose strips show
};

// Whether any lane of a mask (lanes of 0 and -1) is set.
template <typename R> VECTOR_INLINE bool any_lane(const R& mask) {
    u64x2 half[2];
    std::memcpy(half, mask.part, sizeof half);
    const u64x2 both = half[0] | half[1];
    return (both[0] | both[1]) != 0;
}

// The lowest of sixteen lanes, the halves folded onto each other.
template <typename R> VECTOR_INLINE int16_t lowest_lane(const R& v) {
    i16x8 half[2];
    if constexpr (R::PARTS == 2) {
        half[0] = v.part[0];
        half[1] = v.part[1];
    } else
        std::memcpy(half, v.part, sizeof half);
    i16x8 m = half[0] < half[1] ? half[0] : half[1];
    i16x8 t = __builtin_shufflevector(m, m, 4, 5, 6, 7, 0, 1, 2, 3);
    m = m < t ? m : t;
    t = __builtin_shufflevector(m, m, 2, 3, 0, 1, 6, 7, 4, 5);
    m = m < t ? m : t;
    t = __builtin_shufflevector(m, m, 1, 0, 3, 2, 5, 4, 7, 6);
    m = m < t ? m : t;
    return m[0];
}

inline int16_t clamped_row(int32_t y, int32_t height) {
    return static_cast<int16_t>(y < 0 ? 0 : (y > height ? height : y));
}

template <typename R> VECTOR_INLINE void paint_columns(const HiresMarch& m, int32_t x0) {
    HiresView& v = *m.view;
    const int32_t height = m.height, width = m.width;
    const int32_t sets = m.bands + 2, last = sets - 1;
    static thread_local ColumnSets<R> c;
    if (c.rows.size() < static_cast<size_t>(sets)) {
        c.rows.resize(static_cast<size_t>(sets));
        c.ends.resize(static_cast<size_t>(sets));
        c.colours.resize(static_cast<size_t>(sets));
        c.shown.resize(static_cast<size_t>(sets));
    }
    // Columns past the picture's width start and stay at the bottom row.
    alignas(32) int16_t row_of[LANES], start_of[LANES], x_of[LANES];
    u8x16 colour{}, start_colour{};
    for (int i = 0; i < LANES; ++i) {
        const int32_t x = x0 + i;
        x_of[i] = static_cast<int16_t>(x);
        if (x < width) {
            const ColumnEntry& now = v.columns[static_cast<size_t>(x)];
            const ColumnEntry& before = v.prev_columns[static_cast<size_t>(x)];
            row_of[i] = clamped_row(now.y, height);
            colour[i] = now.colour;
            start_of[i] = clamped_row(before.y, height);
            start_colour[i] = before.colour;
        } else {
            row_of[i] = start_of[i] = static_cast<int16_t>(height);
        }
    }
    R row, start, lane_x;
    load_lanes(row, row_of);
    load_lanes(start, start_of);
    load_lanes(lane_x, x_of);
    c.rows[0] = start;
    c.colours[0] = start_colour;
    const size_t stride = static_cast<size_t>(v.band_stride);
    const uint16_t* band_rows = v.band_rows.data() + x0;
    const uint8_t* band_colours = v.band_colours.data() + x0;
    for (int32_t b = 0; b < m.bands; ++b, band_rows += stride, band_colours += stride) {
        // The staged rows lie a band's stride apart: fetched ahead, as the processor
        // does not follow that stride on its own.
        __builtin_prefetch(band_rows + PREFETCH_BANDS * stride);
        __builtin_prefetch(band_colours + PREFETCH_BANDS * stride);
        const Interval written = v.band_written[static_cast<size_t>(b)];
        if (written.begin < x0 + LANES && written.end > x0) {
            R staged;
            u8x16 staged_colour;
            load_lanes(staged, band_rows);
            load_vector(staged_colour, band_colours);
            const R in = (lane_x >= static_cast<int16_t>(written.begin)) &
                         (lane_x < static_cast<int16_t>(written.end));
            row = pick(in, staged, row);
            const u8x16 in_bytes = low_bytes(in);
            colour = (staged_colour & in_bytes) | (colour & ~in_bytes);
        }
        c.rows[static_cast<size_t>(b) + 1] = row;
        c.colours[static_cast<size_t>(b) + 1] = colour;
    }
    c.rows[static_cast<size_t>(last)] = splat<R>(height);
    c.colours[static_cast<size_t>(last)] = u8x16{} + m.ground;

    // From the last set back, each strip shown down to the lowest row of the sets after
    // it; the sets whose strips show anywhere listed on the way, without a branch, so
    // that the painting visits only those (a third of a far field's).
    R lowest_after = c.rows[static_cast<size_t>(last)];
    int32_t shown = 0;
    for (int32_t b = last; b >= 1; --b) {
        lowest_after = lowest(c.rows[static_cast<size_t>(b)], lowest_after);
        c.ends[static_cast<size_t>(b)] = lowest_after;
        c.shown[static_cast<size_t>(shown)] = b;
        shown += any_lane(c.rows[static_cast<size_t>(b) - 1] < lowest_after);
    }

    // The columns' tile: row y's sixteen bytes at tile[y], zero (sky) where no strip
    // shows. Every pixel is painted by at most one strip, so each strip is ORed in.
    static thread_local std::vector<u8x16, CacheLineAllocator<u8x16>> tiles;
    if (tiles.size() < static_cast<size_t>(height))
        tiles.resize(static_cast<size_t>(height));
    // (Kept clear between calls: each row is cleared as it goes to the picture.)
    u8x16* const tile = tiles.data();
    const R none = R{}, one = splat<R>(1), sign = splat<R>(INT16_MIN);
    // Each pixel is one strip's, so the order of the strips does not matter.
    for (int32_t k = 0; k < shown; ++k) {
        const int32_t b = c.shown[static_cast<size_t>(k)];
        const R top = c.rows[static_cast<size_t>(b) - 1];
        const R end = c.ends[static_cast<size_t>(b)];
        const R shows = top < end;
        uint32_t bits = byte_mask_bits(low_bytes(shows));
        const R bottom = c.rows[static_cast<size_t>(b)];
        const u8x16 from = c.colours[static_cast<size_t>(b) - 1];
        const u8x16 to = c.colours[static_cast<size_t>(b)];
        const u8x16 falling = to < from;
        const u8x16 change = falling ? from - to : to - from;
        // The rows the strips show in, and the strips that show more than their top row
        // (its colour is the first one: the others step it at rate 0).
        const int32_t first_row = lowest_lane(pick(shows, top, splat<R>(height)));
        const int32_t end_row = -lowest_lane(pick(shows, -end, none));
        const R stepped = shows & (end - top > one);
        const uint32_t stepped_bits = byte_mask_bits(low_bytes(stepped));
        if (stepped_bits == 0) {
            // Strips that show one row each (most of a far field's) show their first
            // colour, in their top row.
            const R shown_top = pick(shows, top, splat<R>(-1));
            R y_lanes = splat<R>(first_row);
            for (int32_t y = first_row; y < end_row; ++y, y_lanes = y_lanes + one)
                tile[y] |= from & low_bytes(shown_top == y_lanes);
            continue;
        }
        StripRates rates{};
        bool tall = false;
        const R stepped_height = stepped & (bottom - top);
        if (-lowest_lane(-stepped_height) <= SHORT_STRIP_ROWS) {
            alignas(32) int16_t heights[LANES];
            store_lanes(heights, stepped_height);
            for (int i = 0; i < LANES; ++i)
                rates.rate[i] = SHORT_STRIP_RATES.of[heights[i]];
            for (int g = 0; g < 4; ++g) {
                u32x4 rate;
                load_vector(rate, rates.rate + 4 * g);
                const u32x4 colour_change = {change[4 * g], change[4 * g + 1], change[4 * g + 2],
                                             change[4 * g + 3]};
                store_vector(rates.rate + 4 * g, rate * colour_change);
            }
        } else
            for (uint32_t m = stepped_bits; m != 0; m &= m - 1) {
                const int i = __builtin_ctz(m);
                const int32_t h = bottom[i] - top[i];
                if (h > RATE_ROWS) {
                    tall = true;
                    continue;
                }
                rates.rate[i] =
                    static_cast<uint32_t>((change[i] * RATE_RECIPROCALS.of[h] + 0xFFFF) >> 16);
            }
        if (tall) {
            // Such strips are painted on their own, and leave the rest to the rows below.
            for (uint32_t m = stepped_bits; m != 0; m &= m - 1) {
                const int i = __builtin_ctz(m);
                const int32_t h = bottom[i] - top[i];
                if (h > RATE_ROWS) {
                    paint_tall_strip(tile, i, top[i], end[i] - top[i], h, from[i],
                                     static_cast<int32_t>(to[i]) - from[i]);
                    bits &= ~(1u << i);
                }
            }
        }
        // Row by row over the rows any strip shows in: the steps of lane i at row y are
        // the top byte of (y - top) rate, a sum that wraps to 0 at the lane's top row.
        const R offset0 = splat<R>(first_row) - top;
        typedef int16_t i16x4 __attribute__((vector_size(8)));
        i16x4 quarters[4];
        std::memcpy(quarters, &offset0, sizeof quarters);
        u32x4 sums[4], steps[4];
        for (int g = 0; g < 4; ++g) {
            load_vector(steps[g], rates.rate + 4 * g);
            sums[g] =
                reinterpret_cast<u32x4>(__builtin_convertvector(quarters[g], i32x4)) * steps[g];
        }
        const R length = end - top;
        alignas(32) static constexpr int16_t LANE_BITS[LANES] = {
            1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, -32768};
        R lane_bits;
        load_lanes(lane_bits, LANE_BITS);
        const R painted = (lane_bits & static_cast<int16_t>(bits)) != none;
        // A row lies in a lane's strip when 0 <= y - top < length, one comparison of
        // both offset by 2^15 (rows above the top wrap to the highest).
        const R open = pick(painted, length, none) ^ sign;
        R offset = offset0 ^ sign;
        for (int32_t y = first_row; y < end_row; ++y) {
            // The whole steps are the top bytes of the sums.
            const u8x16 low = hires_even_halves(reinterpret_cast<u8x16>(sums[0] >> 24),
                                                reinterpret_cast<u8x16>(sums[1] >> 24));
            const u8x16 high = hires_even_halves(reinterpret_cast<u8x16>(sums[2] >> 24),
                                                 reinterpret_cast<u8x16>(sums[3] >> 24));
            const u8x16 step_bytes = hires_even_bytes(low, high);
            const u8x16 colour = from + ((step_bytes ^ falling) - falling);
            const u8x16 mask = low_bytes(offset < open);
            tile[y] |= colour & mask;
            offset = offset + one;
            for (int g = 0; g < 4; ++g)
                sums[g] += steps[g];
        }
    }
    const size_t picture_stride = static_cast<size_t>(v.stride);
    uint8_t* line = v.pixels.data() + static_cast<size_t>(x0);
    for (int32_t y = 0; y < height; ++y, line += picture_stride) {
        store_vector(line, tile[y]);
        tile[y] = u8x16{};
    }
}

} // namespace

// Painted sixteen columns at a time in each form; the 32-byte vectors serve AVX2 alone.
namespace by_processor {

PORTABLE_FORM void hires_paint_columns(const HiresMarch& m, int32_t x0) {
    paint_columns<Halves>(m, x0);
}

#ifdef X86_AVX2_FORMS
AVX2_FORM void hires_paint_columns(const HiresMarch& m, int32_t x0) {
    paint_columns<Whole>(m, x0);
}
#endif

} // namespace by_processor

void hires_paint_columns(const HiresMarch& m, int32_t x0) {
    by_processor::hires_paint_columns(m, x0);
}
