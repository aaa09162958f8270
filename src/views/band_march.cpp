// A band of the march, far to near: samples projected and interpolated into the
// column buffer. The literal march that every frame of this is checked against is
// pilot_reference_frame (views/pilot_reference.cpp).
#include "views/band_march.h"

#include "display/drawing.h"
#include "display/planar_screen.h"
#include "views/column_filler.h"
#include "views/reciprocals.h"
#include "views/vector.h"
#include "views/view_march.h"
#include "views/view_state.h"
#include "world/world_maps.h"

#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A projected sample: screen column, screen row, colour.
struct Sample {
    int64_t x, y;
    int32_t colour;
};

// Rows are exact 64-bit values; on the narrow path they always fit 32 bits, on the
// wide one they are saturated, which the filler's clamp to 0..200 cannot tell apart.
template <bool Wide> inline int32_t stored_row(int64_t y) {
    if constexpr (Wide) {
        if (y > INT32_MAX)
            return INT32_MAX;
        if (y < INT32_MIN)
            return INT32_MIN;
    }
    return static_cast<int32_t>(y);
}

// Where a span's columns go: the column buffer's entries, or a batched frame's line of
// bytes (views/column_filler.h), its rows clamped to 0..200.
struct EntryColumns {
    ColumnEntry* columns;
};
struct LineColumns {
    uint8_t* rows;
    uint8_t* colours;
};

VECTOR_INLINE uint8_t clamped_row(int64_t y) {
    return static_cast<uint8_t>(y < 0 ? 0 : (y > SCREEN_CLIP.bottom ? SCREEN_CLIP.bottom : y));
}

template <bool Wide>
VECTOR_INLINE void put_column(EntryColumns out, int64_t x, int64_t y, int32_t k) {
    out.columns[x].y = stored_row<Wide>(y);
    out.columns[x].colour = static_cast<uint8_t>(k);
}
template <bool Wide>
VECTOR_INLINE void put_column(LineColumns out, int64_t x, int64_t y, int32_t k) {
    out.rows[x] = clamped_row(y);
    out.colours[x] = static_cast<uint8_t>(k);
}

// Writes the columns from the previous sample up to (not including) the new one.
// Row and colour advance by floor(|d| * j / w) after j columns, kept as whole steps
// per column plus an error accumulator of the remainders, which is exactly what
// the one-at-a-time accumulators give; the carries are taken without branches.
template <bool Wide, typename Out>
void interpolate_span(Out out, const Sample& from, int64_t sx, int64_t sy, int32_t t) {
    const int64_t w = sx - from.x;
    if (w <= 0)
        return;
    const int64_t end = sx < SCREEN_CLIP.right ? sx : SCREEN_CLIP.right;
    const int64_t first = from.x > SCREEN_CLIP.left ? from.x : SCREEN_CLIP.left;
    if (first >= end)
        return;

    const int32_t dc = t - from.colour;
    const int32_t sc = dc >= 0 ? 1 : -1;
    const int64_t adc = dc >= 0 ? dc : -dc;
    const int64_t dy = sy - from.y;
    const int64_t sr = dy >= 0 ? 1 : -1;
    const int64_t ady = dy >= 0 ? dy : -dy;

    const int64_t last = end - 1;

    // Usual spans: each slope as one 32.32 fixed-point rate, with no chain of carries
    // from column to column. floor(n * R / 2^32) = floor(n / w) for R = ceil(2^32 / w)
    // whenever n < 2^32 / w, and here n = |d| * j < |d| * w, hence the bound below
    // (for the colours it holds whenever w < 1024, as |d| <= 255).
    if (w < RECIPROCAL_COUNT &&
        static_cast<uint64_t>(ady) * static_cast<uint64_t>(w * w) < (uint64_t{1} << 32)) {
        const uint64_t reciprocal = RECIPROCALS.of[w];
        const uint64_t row_rate = static_cast<uint64_t>(ady) * reciprocal;
        const uint64_t colour_rate = static_cast<uint64_t>(adc) * reciprocal;
        const uint64_t skipped = static_cast<uint64_t>(first - from.x);
        uint64_t rows = skipped * row_rate, colours = skipped * colour_rate;
        const int64_t row_sign = dy < 0 ? -1 : 0;
        const int32_t colour_sign = dc < 0 ? -1 : 0;
        for (int64_t x = first;; ++x, rows += row_rate, colours += colour_rate) {
            const int64_t row_steps = static_cast<int64_t>(rows >> 32);
            const int32_t colour_steps = static_cast<int32_t>(colours >> 32);
            put_column<Wide>(out, x, from.y + ((row_steps ^ row_sign) - row_sign),
                             from.colour + ((colour_steps ^ colour_sign) - colour_sign));
            if (x == last)
                return;
        }
    }

    // Anything steeper or wider: whole steps per column and remainders, carried by
    // error accumulators as the stepping rule states.
    int64_t qc = 0, rc = adc, qy = 0, ry = ady;
    if (end - first > 1) {
        if (adc >= w) {
            qc = adc / w;
            rc = adc % w;
        }
        if (ady >= w) {
            qy = ady / w;
            ry = ady % w;
        }
    }

    int64_t y = from.y;
    int32_t k = from.colour;
    int64_t ec = 0, ey = 0;
    if (from.x < SCREEN_CLIP.left) {
        // Start at the left edge with the part cut off already stepped, in
        // proportion; a sample near the camera plane can lie so far left that
        // the products need more than 64 bits. Taken at most once per span.
        const __int128 m = SCREEN_CLIP.left - from.x;
        k += sc * static_cast<int32_t>(adc * m / w);
        ec = static_cast<int64_t>(adc * m % w);
        y += sr * static_cast<int64_t>(ady * m / w);
        ey = static_cast<int64_t>(ady * m % w);
    }

    const int32_t kstep = sc * static_cast<int32_t>(qc);
    const int64_t ystep = sr * qy;
    for (int64_t x = first;; ++x) {
        put_column<Wide>(out, x, y, k);
        if (x == last)
            break;
        ec += rc;
        const int64_t colour_carry = -static_cast<int64_t>(ec >= w);
        ec -= w & colour_carry;
        k += kstep + (sc & static_cast<int32_t>(colour_carry));
        ey += ry;
        const int64_t row_carry = -static_cast<int64_t>(ey >= w);
        ey -= w & row_carry;
        y += ystep + (sr & row_carry);
    }
}

// A band's samples from the one that starts its first span to the one that ends it:
// screen columns, rows and colours. Room for the projection's last vector past a band of 512.
constexpr int MAX_BAND_SAMPLES = 512 + 4;
struct BandSamples {
    // The cells' bytes, for bands that do not read them in place.
    alignas(32) uint8_t altitude[MAX_BAND_SAMPLES];
    alignas(32) uint8_t shading[MAX_BAND_SAMPLES];
    alignas(32) int32_t x[MAX_BAND_SAMPLES];
    alignas(32) int32_t y[MAX_BAND_SAMPLES];
    alignas(32) int32_t colour[MAX_BAND_SAMPLES];
    // For the line: each span's rows of the steps table (views/reciprocals.h), for its
    // rows and its colours in the low and high halves of one word, so that one load
    // gives both; and the spans that take another form.
    alignas(32) uint32_t steps[MAX_BAND_SAMPLES];
    int32_t others[MAX_BAND_SAMPLES];
};
BandSamples band_samples;

// Column and row of samples p = p0 + j dp, q = q0 + j dq (q > 0), j < count, four at
// a time. Every product of the narrow path is below 2^32 and so exact as a double, and
// the sums of p and q stay whole numbers far below 2^53, so they are exact as well.
// Both quotients of a sample, each a whole number a = 240 n over q, share one
// division: for |a| < 2^32 a / q truncates exactly as n times 240 (1 + 2^-49) / q. That
// factor, rounded twice, still exceeds 240 / q by more than the product's rounding
// takes off, so a quotient that is a whole number is never pushed below it (nor, for
// negative a, truncated above it); one that is not lies at least 1 / q from the next
// whole number, while the product moves it by under |a| 2^-48 / q.
constexpr double LIFTED_SCALE = PROJ_SCALE * (1.0 + 0x1p-49);
// Four bytes as four 32-bit lanes: two unpacks with zeros, or one widening load.
VECTOR_INLINE i32x4 widen_bytes(const uint8_t* from) {
    typedef uint16_t u16x8 __attribute__((vector_size(16)));
    uint32_t four;
    std::memcpy(&four, from, sizeof four);
    const u8x16 bytes = reinterpret_cast<u8x16>(u32x4{four, 0, 0, 0}), zero = {};
    const u16x8 words = reinterpret_cast<u16x8>(__builtin_shufflevector(
        bytes, zero, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
    return reinterpret_cast<i32x4>(
        __builtin_shufflevector(words, u16x8{}, 0, 8, 1, 9, 2, 10, 3, 11));
}

#if defined(__SSE2__) && !defined(X86_AVX2_FORMS)
// SSE2 divides two doubles at a time but four floats, in less time. Whole numbers
// below 2^24 are floats exactly, and a float quotient of two of them truncates as the
// exact one: a whole quotient is exact, and any other a/b lies at least 1/b off a whole
// number, more than the rounding moves it (at most 2^-24 |a| / b). The heights lie
// below 2^24 at every altitude of the flight band, and so do the divisors of every
// field the program flies: the rows take one float division per four samples. The
// columns' dividends pass 2^24 from about a quarter of a 256 field on; nearer bands take
// floats throughout (their sums whole numbers below 2^24, so exact too), farther ones
// divide the columns in doubles. Gives false for a band whose divisors or heights do
// not fit, which the double form takes.
VECTOR_INLINE bool project_in_floats(int32_t p0, int32_t dp, int32_t q0, int32_t dq, int count,
                                     const uint8_t* altitude, const uint8_t* shading, int32_t cam_z,
                                     BandSamples& s) {
    constexpr int64_t LIMIT = int64_t{1} << 24;
    auto fits = [](int64_t v) { return v > -LIMIT && v < LIMIT; };
    // p and q change linearly and the height falls with the altitude, so the ends bound
    // them, the lanes past the band's last sample included.
    const int64_t last = ((count + 3) & ~3) - 1;
    const int64_t q_last = q0 + last * dq;
    if (q0 <= 0 || q_last <= 0 || !fits(q0) || !fits(q_last) ||
        !fits(int64_t{cam_z} * PROJ_SCALE) ||
        !fits((cam_z - (int64_t{255} << HEIGHT_SHIFT)) * PROJ_SCALE))
        return false;
    auto heights = [altitude, cam_z](int j) {
        const i32x4 a = widen_bytes(altitude + j);
        return __builtin_convertvector((cam_z - (a << HEIGHT_SHIFT)) * PROJ_SCALE, f32x4);
    };
    if (fits(int64_t{p0} * PROJ_SCALE) && fits((p0 + last * dp) * PROJ_SCALE)) {
        const f32x4 lane = {0, 1, 2, 3};
        f32x4 p = (lane * static_cast<float>(dp) + static_cast<float>(p0)) * PROJ_SCALE;
        f32x4 q = lane * static_cast<float>(dq) + static_cast<float>(q0);
        const float p_step = static_cast<float>(4 * dp * PROJ_SCALE);
        const float q_step = static_cast<float>(4 * dq);
        for (int j = 0; j < count; j += 4) {
            const f32x4 height = heights(j);
            // Lanes past the band's last sample divide by 1, as in the double form.
            const f32x4 divisor =
                j + 4 > count ? (lane < static_cast<float>(count - j) ? q : 1.0f) : q;
            store_vector(s.x + j, __builtin_convertvector(p / divisor, i32x4) + SCREEN_CENTER_X);
            store_vector(s.y + j,
                         __builtin_convertvector(height / divisor, i32x4) + SCREEN_CENTER_Y);
            store_vector(s.colour + j, widen_bytes(shading + j));
            p += p_step;
            q += q_step;
        }
        return true;
    }
    // The columns' sums as two pairs of doubles, which SSE2's registers hold.
    auto pair = [](double first, double step) { return _mm_set_pd(first + step, first); };
    const double p_first = static_cast<double>(p0) * PROJ_SCALE;
    const double p_lane = static_cast<double>(dp) * PROJ_SCALE;
    __m128d p_low = pair(p_first, p_lane), p_high = pair(p_first + 2 * p_lane, p_lane);
    __m128d q_low = pair(q0, dq), q_high = pair(q0 + 2.0 * dq, dq);
    const __m128d p_step = _mm_set1_pd(4 * p_lane), q_step = _mm_set1_pd(4.0 * dq);
    for (int j = 0; j < count; j += 4) {
        const f32x4 height = heights(j);
        if (j + 4 > count) {
            // Lanes past the band's last sample divide by 1, as in the double form.
            const __m128d left = _mm_set1_pd(count - j), one = _mm_set1_pd(1.0);
            const __m128d in_low = _mm_cmplt_pd(_mm_set_pd(1, 0), left);
            const __m128d in_high = _mm_cmplt_pd(_mm_set_pd(3, 2), left);
            q_low = _mm_or_pd(_mm_and_pd(in_low, q_low), _mm_andnot_pd(in_low, one));
            q_high = _mm_or_pd(_mm_and_pd(in_high, q_high), _mm_andnot_pd(in_high, one));
        }
        const __m128i x = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_div_pd(p_low, q_low)),
                                             _mm_cvttpd_epi32(_mm_div_pd(p_high, q_high)));
        const f32x4 divisor =
            reinterpret_cast<f32x4>(_mm_movelh_ps(_mm_cvtpd_ps(q_low), _mm_cvtpd_ps(q_high)));
        store_vector(s.x + j, reinterpret_cast<i32x4>(x) + SCREEN_CENTER_X);
        store_vector(s.y + j, __builtin_convertvector(height / divisor, i32x4) + SCREEN_CENTER_Y);
        store_vector(s.colour + j, widen_bytes(shading + j));
        p_low = _mm_add_pd(p_low, p_step);
        p_high = _mm_add_pd(p_high, p_step);
        q_low = _mm_add_pd(q_low, q_step);
        q_high = _mm_add_pd(q_high, q_step);
    }
    return true;
}
#endif

VECTOR_INLINE void project_samples(int32_t p0, int32_t dp, int32_t q0, int32_t dq, int count,
                                   const uint8_t* altitude, const uint8_t* shading, int32_t cam_z,
                                   BandSamples& s) {
#if defined(__SSE2__) && !defined(X86_AVX2_FORMS)
    if (project_in_floats(p0, dp, q0, dq, count, altitude, shading, cam_z, s))
        return;
#endif
    const f64x4 lane = {0, 1, 2, 3};
    f64x4 p = lane * static_cast<double>(dp) + static_cast<double>(p0);
    f64x4 q = lane * static_cast<double>(dq) + static_cast<double>(q0);
    const double p_step = 4.0 * dp, q_step = 4.0 * dq;
    for (int j = 0; j < count; j += 4) {
        // Heights above the ground, whose products with the projection scale fit 32 bits
        // (|K| < 2^31).
        const i32x4 a = widen_bytes(altitude + j), c = widen_bytes(shading + j);
        const f64x4 height = __builtin_convertvector(cam_z - (a << HEIGHT_SHIFT), f64x4);
        // Lanes past the band's last sample divide by 1, so that every quotient, read or
        // not, converts to a 32-bit integer.
        if (j + 4 > count)
            q = lane < count - j ? q : 1.0;
        const f64x4 lifted = LIFTED_SCALE / q;
        store_vector(s.x + j, __builtin_convertvector(p * lifted, i32x4) + SCREEN_CENTER_X);
        store_vector(s.y + j, __builtin_convertvector(height * lifted, i32x4) + SCREEN_CENTER_Y);
        store_vector(s.colour + j, c);
        p += p_step;
        q += q_step;
    }
}

// All of a band's spans whose columns run left to right. A span of up to eight columns
// is written as eight entries, a wider one as its width rounded up to four: the stores
// may run up to eight entries past a span's end (never past the buffer's), which the
// next span (it starts there) overwrites, and past the band's last span they are put
// back. The first span (it may start left of the screen), the last one, and any span
// whose stores would pass the right edge or that is too steep for the 32.32 rates take
// the general form.
VECTOR_INLINE void write_band_spans(const BandSamples& s, int count) {
    constexpr int32_t LEFT = SCREEN_CLIP.left, RIGHT = SCREEN_CLIP.right;
    constexpr int OVERRUN = 8; // eight stored entries past an empty span
    static_assert(sizeof(ColumnEntry) == 8);
    ColumnEntry* const columns = view.columns;
    const int32_t band_end = s.x[count - 1] < RIGHT ? s.x[count - 1] : RIGHT;
    ColumnEntry kept[OVERRUN];
    const int kept_count =
        band_end < LEFT ? 0 : (RIGHT - band_end < OVERRUN ? RIGHT - band_end : OVERRUN);
    for (int i = 0; i < kept_count; ++i)
        kept[i] = columns[band_end + i];
    auto general = [&](int j) {
        interpolate_span<false>(EntryColumns{columns},
                                Sample{s.x[j - 1], s.y[j - 1], s.colour[j - 1]}, s.x[j], s.y[j],
                                s.colour[j]);
    };

    int j = 1;
    if (count > 1 && s.x[0] < LEFT)
        general(j++);
    // Row and colour as 32.32 sums stepped by d ceil(2^32 / w) per column, exact while
    // |d| w^2 < 2^32 (|dy| < 2^26 and w <= 8 keep that for the usual spans). A falling
    // sum starts at 2^32 - 1 above the first row, so that the whole part is always the
    // high half. A column's two sums make one vector, and the high halves of two such
    // vectors are two entries (taken as floats, a single shuffle on every target).
    int32_t px = s.x[j - 1], py = s.y[j - 1], pc = s.colour[j - 1];
    for (; j < count - 1; ++j) {
        const int32_t sx = s.x[j], sy = s.y[j], sc = s.colour[j];
        const int32_t w = sx - px, dy = sy - py, dc = sc - pc;
        const bool usual = static_cast<uint32_t>(w) <= OVERRUN && px <= RIGHT - OVERRUN &&
                           static_cast<uint32_t>(dy + (1 << 26)) < (1u << 27);
        // Wider spans store w rounded up to four entries, all inside the buffer.
        const int32_t stored = (w + 3) & ~3;
        if (!usual) {
            const uint64_t ady = static_cast<uint64_t>(dy < 0 ? -static_cast<int64_t>(dy) : dy);
            if (w <= OVERRUN || px + stored > RIGHT ||
                ady * static_cast<uint64_t>(w) * static_cast<uint64_t>(w) >= (uint64_t{1} << 32)) {
                general(j);
                px = sx, py = sy, pc = sc;
                continue;
            }
        }
        const int64_t reciprocal = static_cast<int64_t>(RECIPROCALS.of[w]);
        const u64x2 step = {static_cast<uint64_t>(dy * reciprocal),
                            static_cast<uint64_t>(dc * reciprocal)};
        const u64x2 step2 = step + step;
        u64x2 even = {(static_cast<uint64_t>(static_cast<uint32_t>(py)) << 32) |
                          (static_cast<uint64_t>(static_cast<int64_t>(dy >> 31)) >> 32),
                      (static_cast<uint64_t>(pc) << 32) |
                          (static_cast<uint64_t>(static_cast<int64_t>(dc >> 31)) >> 32)};
        u64x2 odd = even + step;
        ColumnEntry* const column = columns + px;
        auto store_pair = [column](int32_t c, const u64x2& a, const u64x2& b) {
            store_vector(column + c,
                         __builtin_shufflevector(reinterpret_cast<f32x4>(a),
                                                 reinterpret_cast<f32x4>(b), 1, 3, 5, 7));
        };
        if (w <= OVERRUN) {
            // The usual span, its eight entries without a loop: the sums of columns 0..7
            // in two independent chains.
            const u64x2 step4 = step2 + step2;
            const u64x2 even2 = even + step2, odd2 = odd + step2;
            store_pair(0, even, odd);
            store_pair(2, even2, odd2);
            store_pair(4, even + step4, odd + step4);
            store_pair(6, even2 + step4, odd2 + step4);
        } else {
            for (int32_t c = 0; c < stored; c += 2) {
                store_pair(c, even, odd);
                even += step2;
                odd += step2;
            }
        }
        px = sx, py = sy, pc = sc;
    }
    if (j < count)
        general(j);
    for (int i = 0; i < kept_count; ++i)
        columns[band_end + i] = kept[i];
}

// The same spans into a batched frame's line of bytes, in two passes. The spans of up
// to eight columns whose rows both lie on the screen (0..200), nearly all of them, are
// found for four spans at a time. Each is then two words, its rows and its colours,
// each the first value's eight copies plus the packed steps, stored in span order: the stores run
// up to seven bytes past the span's end, which the spans after it overwrite, and past the band's
// last span the filler takes those columns from the call before (fill_frame_line). The words of the
// other spans are stored as well, and mean nothing: the wide ones are written in their place, over
// their words, and the rest last, each exactly its own columns.
constexpr int LINE_OVERRUN = 16;
static_assert(FRAME_LINE_BYTES >= SCREEN_WIDTH + LINE_OVERRUN);

// floor(j |d| / w) for j < w < 256 and |d| <= 255 from a 16.16 rate: at least
// 2^16 |d| / w and under 1.004 above it, so j times it errs by less than 1.004 j / 2^16,
// below the 1 / w that separates j |d| / w from the next whole number while w < 256.
VECTOR_INLINE uint32_t span_rate(int32_t ad, int32_t w) {
    return static_cast<uint32_t>((static_cast<uint64_t>(ad) * RECIPROCALS.of[w] + 0xFFFF) >> 16);
}
// The bytes of sixteen columns of such a span from value `from` in direction d, for
// steps j * rate in the lanes of `sums`, which then move on sixteen columns.
struct SpanSums {
    u32x4 of[4];
    uint32_t step;
};
VECTOR_INLINE SpanSums span_sums(uint32_t rate, uint32_t first) {
    // One product, then sums: SSE2 has no 32-bit vector product of its own.
    SpanSums sums;
    sums.of[0] = (u32x4{0, 1, 2, 3} + first) * rate;
    for (int i = 1; i < 4; ++i)
        sums.of[i] = sums.of[i - 1] + 4 * rate;
    sums.step = 16 * rate;
    return sums;
}
VECTOR_INLINE u8x16 span_bytes(int32_t from, int32_t d, SpanSums& sums) {
    const i32x4 sign = i32x4{} + (d < 0 ? -1 : 0);
    u8x16 part[4];
    for (int i = 0; i < 4; ++i) {
        const i32x4 steps = reinterpret_cast<i32x4>(sums.of[i] >> 16);
        part[i] = reinterpret_cast<u8x16>(from + ((steps ^ sign) - sign));
        sums.of[i] += sums.step;
    }
#if defined(__SSE2__)
    // Saturating packs: a value below 0 becomes 0 and one above 255 becomes 255.
    auto pack = [](const u8x16& a, const u8x16& b) {
        return _mm_packs_epi32(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b));
    };
    return reinterpret_cast<u8x16>(
        _mm_packus_epi16(pack(part[0], part[1]), pack(part[2], part[3])));
#else
    auto even = [](const u8x16& a, const u8x16& b) {
        return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28,
                                       30);
    };
    return even(even(part[0], part[1]), even(part[2], part[3]));
#endif
}
// Where the packs above saturate, a wide span's rows may also run off the screen, as
// long as they change by at most 255 over it and stay far inside 16 bits (|row| below
// 2^14): its bytes are then clamped to 0..200 as the line's rows are. Elsewhere a wide
// span's rows lie on the screen or at one edge.
#if defined(__SSE2__)
constexpr bool CLAMPED_WIDE_ROWS = true;
#else
constexpr bool CLAMPED_WIDE_ROWS = false;
#endif
// Whether a wide span's rows y0 and y1 can be written sixteen columns at a time.
inline bool wide_span_rows_fit(int32_t y0, int32_t y1) {
    constexpr int32_t BOTTOM = SCREEN_CLIP.bottom;
    const bool on_screen =
        static_cast<uint32_t>(y0) <= BOTTOM && static_cast<uint32_t>(y1) <= BOTTOM;
    const bool one_edge = (y0 <= 0 && y1 <= 0) || (y0 >= BOTTOM && y1 >= BOTTOM);
    const bool clamped = CLAMPED_WIDE_ROWS &&
                         static_cast<uint32_t>(y1) - static_cast<uint32_t>(y0) + 255 <= 510 &&
                         static_cast<uint32_t>(y0) + (1 << 14) < (1u << 15);
    return on_screen || one_edge || clamped;
}

// A short span's eight bytes: its first value in every byte plus the steps at its
// place in the steps table.
inline uint64_t short_span_word(int32_t start, uint32_t place) {
    return static_cast<uint32_t>(start) * uint64_t{0x0101010101010101} + SHORT_STEPS.of[place];
}

// A span of 9 to 255 columns whose rows both lie on the screen or are clamped to the
// same edge (or, with CLAMPED_WIDE_ROWS, cross an edge within the bounds above), from
// its column `skipped` (those before lie left of the screen) on, sixteen columns at a
// time: the stores run up to fifteen bytes past its end, which the spans after it
// overwrite as the short spans' do.
VECTOR_INLINE void write_wide_span(LineColumns out, const Sample& from, int32_t sx, int32_t sy,
                                   int32_t sc, int32_t skipped) {
    constexpr int32_t RIGHT = SCREEN_CLIP.right, BOTTOM = SCREEN_CLIP.bottom;
    const int32_t px = static_cast<int32_t>(from.x), py = static_cast<int32_t>(from.y);
    const int32_t pc = from.colour;
    const int32_t w = sx - px, dy = sy - py, dc = sc - pc;
    const bool on_screen =
        static_cast<uint32_t>(py) <= BOTTOM && static_cast<uint32_t>(sy) <= BOTTOM;
    const int32_t stop = (sx < RIGHT ? sx : RIGHT) - px - skipped;
    const uint32_t colour_rate = span_rate(dc < 0 ? -dc : dc, w);
    const bool one_edge = !on_screen && ((py <= 0 && sy <= 0) || (py >= BOTTOM && sy >= BOTTOM));
    const uint32_t row_rate = one_edge ? 0 : span_rate(dy < 0 ? -dy : dy, w);
    const int32_t row_from = one_edge ? (py <= 0 ? 0 : BOTTOM) : py;
    uint8_t* const rows = out.rows + px + skipped;
    uint8_t* const colours = out.colours + px + skipped;
    const uint32_t first = static_cast<uint32_t>(skipped);
    SpanSums row_sums = span_sums(row_rate, first), colour_sums = span_sums(colour_rate, first);
    for (int32_t c = 0; c < stop; c += 16) {
        const u8x16 row_bytes = span_bytes(row_from, dy, row_sums);
        if constexpr (CLAMPED_WIDE_ROWS)
            store_vector(rows + c, row_bytes < BOTTOM ? row_bytes : BOTTOM);
        else
            store_vector(rows + c, row_bytes);
        store_vector(colours + c, span_bytes(pc, dc, colour_sums));
    }
}

VECTOR_INLINE ColumnRange write_band_line(BandSamples& s, int count, LineColumns out) {
    constexpr int32_t LEFT = SCREEN_CLIP.left, RIGHT = SCREEN_CLIP.right;
    constexpr int32_t BOTTOM = SCREEN_CLIP.bottom;
    uint8_t* const rows = out.rows;
    uint8_t* const colours = out.colours;
    const int32_t first_x = s.x[0], last_x = s.x[count - 1];
    const ColumnRange written = {first_x < LEFT ? LEFT : first_x,
                                 last_x < RIGHT ? (last_x < LEFT ? LEFT : last_x) : RIGHT};

    // Spans j >= first start inside the screen; the one before may start left of it.
    // Such a span, when it is short and its rows lie on the screen, is its two words
    // shifted by the columns left of the screen, stored before the spans it runs into;
    // a wide one starts its sums at its first column on the screen.
    int others = 0;
    int first = 1;
    if (count > 1 && s.x[0] < LEFT) {
        const uint32_t w = static_cast<uint32_t>(s.x[1]) - static_cast<uint32_t>(s.x[0]);
        const uint32_t skipped = static_cast<uint32_t>(LEFT) - static_cast<uint32_t>(s.x[0]);
        const int32_t y0 = s.y[0], y1 = s.y[1];
        auto on_screen_row = [](int32_t y) { return static_cast<uint32_t>(y) <= BOTTOM; };
        if (w <= SHORT_SPAN && skipped < w && on_screen_row(y0) && on_screen_row(y1)) {
            const uint32_t width_row = (w << 9) + SHORT_STEP_ZERO;
            const uint64_t row_word = short_span_word(y0, width_row + (y1 - y0));
            const uint64_t colour_word =
                short_span_word(s.colour[0], width_row + (s.colour[1] - s.colour[0]));
            const uint64_t shown_rows = row_word >> (8 * skipped);
            const uint64_t shown_colours = colour_word >> (8 * skipped);
            std::memcpy(rows + LEFT, &shown_rows, sizeof shown_rows);
            std::memcpy(colours + LEFT, &shown_colours, sizeof shown_colours);
        } else if (w - (SHORT_SPAN + 1) < 255 - SHORT_SPAN && skipped < w &&
                   wide_span_rows_fit(y0, y1)) {
            write_wide_span(out, Sample{s.x[0], y0, s.colour[0]}, s.x[1], y1, s.colour[1],
                            static_cast<int32_t>(skipped));
        } else {
            s.others[others++] = first;
        }
        ++first;
    }

    // Each span's two words, in span order: the stores of a span run into the next one's
    // columns, which its own stores then overwrite.
    auto store_words = [&s, rows, colours](int j) {
        const int32_t x = s.x[j - 1];
        const uint32_t steps = s.steps[j];
        const uint64_t row_word = short_span_word(s.y[j - 1], steps & 0xFFFF);
        const uint64_t colour_word = short_span_word(s.colour[j - 1], steps >> 16);
        std::memcpy(rows + x, &row_word, sizeof row_word);
        std::memcpy(colours + x, &colour_word, sizeof colour_word);
    };

    // The usual spans' rows of steps found four spans at a time, and their words stored
    // at once; in a group with other spans, each wide one is written after its
    // meaningless words, and the rest are marked.
    for (int j = first; j < count; j += 4) {
        i32x4 x0, x1, y0, y1, c0, c1;
        load_vector(x0, s.x + j - 1);
        load_vector(x1, s.x + j);
        load_vector(y0, s.y + j - 1);
        load_vector(y1, s.y + j);
        load_vector(c0, s.colour + j - 1);
        load_vector(c1, s.colour + j);
        const i32x4 w =
            reinterpret_cast<i32x4>(reinterpret_cast<u32x4>(x1) - reinterpret_cast<u32x4>(x0));
        const i32x4 dy =
            reinterpret_cast<i32x4>(reinterpret_cast<u32x4>(y1) - reinterpret_cast<u32x4>(y0));
        const i32x4 dc = c1 - c0;
        const i32x4 on_screen =
            (reinterpret_cast<u32x4>(y0) <= BOTTOM) & (reinterpret_cast<u32x4>(y1) <= BOTTOM);
        i32x4 usual = (reinterpret_cast<u32x4>(w) <= SHORT_SPAN) & on_screen;
        // Rows of the steps table, the signed difference included (views/reciprocals.h),
        // in unsigned lanes: each below 2^16 for a usual span; those of the others may
        // wrap, and are masked off.
        const u32x4 width_row = (reinterpret_cast<u32x4>(w) << 9) + SHORT_STEP_ZERO;
        store_vector(s.steps + j, ((width_row + reinterpret_cast<u32x4>(dy)) |
                                   (width_row + reinterpret_cast<u32x4>(dc)) << 16) &
                                      reinterpret_cast<u32x4>(usual));
        const bool whole = j + 4 <= count;
        // Lanes past the band's last span are no spans at all.
        if (!whole)
            usual |= i32x4{0, 1, 2, 3} >= count - j;
        const u64x2 all = reinterpret_cast<u64x2>(usual);
        if (whole && (all[0] & all[1]) == ~uint64_t{0}) {
            store_words(j);
            store_words(j + 1);
            store_words(j + 2);
            store_words(j + 3);
            continue;
        }
        i32x4 one_edge = on_screen | ((y0 <= 0) & (y1 <= 0)) | ((y0 >= BOTTOM) & (y1 >= BOTTOM));
        if constexpr (CLAMPED_WIDE_ROWS)
            one_edge |= reinterpret_cast<i32x4>(
                (reinterpret_cast<u32x4>(y1) - reinterpret_cast<u32x4>(y0) + 255 <= 510) &
                (reinterpret_cast<u32x4>(y0) + (1 << 14) < (1u << 15)));
        const i32x4 wide = (reinterpret_cast<u32x4>(w) - (SHORT_SPAN + 1) < 255 - SHORT_SPAN) &
                           (x0 >= LEFT) & one_edge & ~usual;
        const uint32_t wide_bits = byte_mask_bits(reinterpret_cast<u8x16>(wide));
        const uint32_t other_bits = ~byte_mask_bits(reinterpret_cast<u8x16>(usual | wide));
        const int group_end = whole ? j + 4 : count;
        for (int i = j; i < group_end; ++i) {
            store_words(i);
            const int bit = 4 * (i - j);
            if ((wide_bits >> bit) & 1)
                write_wide_span(out, Sample{s.x[i - 1], s.y[i - 1], s.colour[i - 1]}, s.x[i],
                                s.y[i], s.colour[i], 0);
            else if ((other_bits >> bit) & 1)
                s.others[others++] = i;
        }
    }

    for (int i = 0; i < others; ++i) {
        const int j = s.others[i];
        interpolate_span<false>(out, Sample{s.x[j - 1], s.y[j - 1], s.colour[j - 1]}, s.x[j],
                                s.y[j], s.colour[j]);
    }
    return written.begin < written.end ? written : ColumnRange{0, 0};
}

// Bands that step along x read a cell from each of up to 512 map rows, 512 bytes apart:
// all of a band's cells fall into an eighth of the first-level cache's sets and evict
// each other, while the next band reads the very next column of the same rows. So the
// eight columns of a block (aligned, so never wrapped) are read together, row by row,
// for every band of the block and the same rows, as far along them as bands have asked.
constexpr int KEPT_COLUMNS = 8;
struct KeptRows {
    bool valid;
    int row, step_row, block; // the rows of samples i = row + i step_row, columns block..
    int begin, end;           // the samples read so far
    // Column by column, so that a band reads its samples in a run.
    alignas(32) uint8_t altitude[KEPT_COLUMNS][MAX_BAND_SAMPLES];
    alignas(32) uint8_t shading[KEPT_COLUMNS][MAX_BAND_SAMPLES];
};
KeptRows kept_rows;

VECTOR_INLINE uint64_t load_cells(const uint8_t* map, const KeptRows& kept, int i) {
    uint64_t cells;
    std::memcpy(&cells, map + map_index(kept.row + i * kept.step_row, kept.block), 8);
    return cells;
}

// Eight map rows of eight cells, i..i + 7, into the kept columns: an 8 x 8 transpose
// in three rounds of interleaving, bytes, pairs and quads.
void transpose_kept_rows(const KeptRows& kept, const uint8_t* map,
                         uint8_t (*columns)[MAX_BAND_SAMPLES], int i) {
    u8x16 t[4];
    for (int r = 0; r < 4; ++r) {
        const u64x2 a = {load_cells(map, kept, i + 2 * r), 0};
        const u64x2 b = {load_cells(map, kept, i + 2 * r + 1), 0};
        t[r] = __builtin_shufflevector(reinterpret_cast<u8x16>(a), reinterpret_cast<u8x16>(b), 0,
                                       16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    }
    auto pairs = [](const u8x16& a, const u8x16& b, bool high) {
        typedef uint16_t u16x8 __attribute__((vector_size(16)));
        const u16x8 x = reinterpret_cast<u16x8>(a), y = reinterpret_cast<u16x8>(b);
        return reinterpret_cast<u8x16>(
            high ? __builtin_shufflevector(x, y, 4, 12, 5, 13, 6, 14, 7, 15)
                 : __builtin_shufflevector(x, y, 0, 8, 1, 9, 2, 10, 3, 11));
    };
    const u8x16 u[4] = {pairs(t[0], t[1], false), pairs(t[0], t[1], true), pairs(t[2], t[3], false),
                        pairs(t[2], t[3], true)};
    for (int h = 0; h < 2; ++h) {
        const u32x4 a = reinterpret_cast<u32x4>(u[h]), b = reinterpret_cast<u32x4>(u[h + 2]);
        const u64x2 low = reinterpret_cast<u64x2>(__builtin_shufflevector(a, b, 0, 4, 1, 5));
        const u64x2 high = reinterpret_cast<u64x2>(__builtin_shufflevector(a, b, 2, 6, 3, 7));
        const uint64_t quads[4] = {low[0], low[1], high[0], high[1]};
        for (int k = 0; k < 4; ++k)
            std::memcpy(columns[4 * h + k] + i, &quads[k], 8);
    }
}

void read_kept_rows(KeptRows& kept, int begin, int end) {
    for (; begin + 8 <= end; begin += 8) {
        transpose_kept_rows(kept, altitude_map, kept.altitude, begin);
        transpose_kept_rows(kept, shading_map, kept.shading, begin);
    }
    for (int i = begin; i < end; ++i) {
        const int index = map_index(kept.row + i * kept.step_row, kept.block);
        for (int c = 0; c < KEPT_COLUMNS; ++c) {
            kept.altitude[c][i] = altitude_map[index + c];
            kept.shading[c][i] = shading_map[index + c];
        }
    }
}

// The kept rows holding samples begin..end - 1 of the band.
const KeptRows& kept_rows_for(const Band& band, int begin, int end) {
    KeptRows& kept = kept_rows;
    const int block = band.column & MAP_MASK & ~(KEPT_COLUMNS - 1);
    if (!kept.valid || kept.row != band.row || kept.step_row != band.step_row ||
        kept.block != block || end < kept.begin || begin > kept.end) {
        kept.valid = true;
        kept.row = band.row;
        kept.step_row = band.step_row;
        kept.block = block;
        kept.begin = kept.end = begin;
    }
    if (begin < kept.begin) {
        read_kept_rows(kept, begin, kept.begin);
        kept.begin = begin;
    }
    if (end > kept.end) {
        read_kept_rows(kept, kept.end, end);
        kept.end = end;
    }
    return kept;
}

// Column order along a band follows the sign of dp q - p dq, the same for every
// sample (the projection of a line is monotonic); left to right when it is positive.
bool runs_left_to_right(int32_t p, int32_t q, int32_t dp, int32_t dq) {
    return static_cast<int64_t>(dp) * q - static_cast<int64_t>(p) * dq >= 0;
}

// Along a band p and q change linearly without wrapping, so the samples in front of
// the camera form one run, those right of the screen's left edge another, those at or
// past its right edge a third, and the visible ones lie where the first two overlap;
// the last sample in front but left of the screen starts the first span, and the first
// visible one at or past the right edge ends the band. Only those samples are visited.
template <typename Out> VECTOR_INLINE ColumnRange march_narrow(const Band& band, Out out) {
    const int32_t n = band.samples;
    const Interval ahead = positive_run(band.q, band.dq, n);
    // Column > left exactly when 240 p + 160 q > 0, and column >= right exactly when
    // 240 p - 160 q >= 0.
    const int64_t left_scale = SCREEN_CENTER_X - SCREEN_CLIP.left;
    const int64_t right_scale = SCREEN_CLIP.right - SCREEN_CENTER_X;
    const Interval right_of_left =
        positive_run(static_cast<int64_t>(band.p) * PROJ_SCALE + left_scale * band.q,
                     static_cast<int64_t>(band.dp) * PROJ_SCALE + left_scale * band.dq, n);
    const int32_t first = ahead.begin > right_of_left.begin ? ahead.begin : right_of_left.begin;
    const int32_t last = ahead.end < right_of_left.end ? ahead.end : right_of_left.end;
    if (first >= last)
        return {0, 0};
    const Interval past_right =
        positive_run(static_cast<int64_t>(band.p) * PROJ_SCALE - right_scale * band.q + 1,
                     static_cast<int64_t>(band.dp) * PROJ_SCALE - right_scale * band.dq, n);
    const int32_t stop = first > past_right.begin ? first : past_right.begin;
    const int32_t end = stop < past_right.end && stop < last ? stop + 1 : last;

    // Every sample ahead but before the first visible one lies left of the screen.
    const int32_t waiting = (first < ahead.end ? first : ahead.end) - 1;
    const bool has_waiting = waiting >= ahead.begin && waiting >= 0;
    const int32_t from = has_waiting ? waiting : first;
    const int count = end - from;

    BandSamples& s = band_samples;
    // A band that steps along x reads its cells in the rows kept for its block of eight
    // columns; one that steps along y stays inside a map row, where unless it wraps its
    // cells are adjacent bytes. Either way the projection reads whole groups of four,
    // past the band's last sample.
    const uint8_t* altitude = s.altitude;
    const uint8_t* shading = s.shading;
    if (band.step_row != 0) {
        const KeptRows& kept = kept_rows_for(band, from, from + count);
        const int lane = band.column & (KEPT_COLUMNS - 1);
        altitude = kept.altitude[lane] + from;
        shading = kept.shading[lane] + from;
    } else {
        const int index = map_index(band.row, band.column + from * band.step_column);
        const int row_start = index & ~MAP_MASK, column = index & MAP_MASK;
        const int step = band.step_column;
        const int last = column + (count - 1) * step;
        if (last >= 0 && last <= MAP_MASK && step > 0) {
            std::memcpy(s.altitude, altitude_map + index, static_cast<size_t>(count));
            std::memcpy(s.shading, shading_map + index, static_cast<size_t>(count));
        } else if (last >= 0 && last <= MAP_MASK) {
            for (int j = 0; j < count; ++j) {
                s.altitude[j] = altitude_map[index - j];
                s.shading[j] = shading_map[index - j];
            }
        } else {
            for (int j = 0; j < count; ++j) {
                const int cell = row_start | ((column + j * step) & MAP_MASK);
                s.altitude[j] = altitude_map[cell];
                s.shading[j] = shading_map[cell];
            }
        }
    }
    const int32_t p0 = band.p + from * band.dp, q0 = band.q + from * band.dq;
    project_samples(p0, band.dp, q0, band.dq, count, altitude, shading, view.cam_z, s);

    // Without a sample left of the screen the first one's span (from column 320) is
    // empty, and it only becomes the previous sample.
    if (runs_left_to_right(p0, q0, band.dp, band.dq)) {
        if constexpr (std::is_same_v<Out, LineColumns>)
            return write_band_line(s, count, out);
        write_band_spans(s, count);
        return {0, 0};
    }
    // Right to left every span is empty.
    Sample previous = {s.x[0], s.y[0], s.colour[0]};
    for (int j = 1; j < count; ++j) {
        interpolate_span<false>(out, previous, s.x[j], s.y[j], s.colour[j]);
        previous = {s.x[j], s.y[j], s.colour[j]};
    }
    return {0, 0};
}

} // namespace

VECTOR_CLONES void march_band_narrow(const Band& band) {
    march_narrow(band, EntryColumns{view.columns});
}

VECTOR_CLONES ColumnRange march_band_narrow_line(const Band& band, uint8_t* rows,
                                                 uint8_t* colours) {
    return march_narrow(band, LineColumns{rows, colours});
}

// One band, left to right, every sample visited, every product in 64 bits.
void forget_kept_rows() {
    kept_rows.valid = false;
}

void march_band_wide(const Band& band) {
    const int32_t cam_z = view.cam_z;
    int32_t p = band.p, q = band.q;
    int row = band.row & MAP_MASK, column = band.column & MAP_MASK;

    Sample previous = {SCREEN_CLIP.right, 0, 0};
    // A sample left of the screen only matters as the start of the next visible
    // span, so its projection waits until such a span comes.
    bool left_waiting = false;
    int32_t left_p = 0, left_q = 0;
    int left_index = 0;

    auto project = [cam_z](int32_t sp, int32_t sq, int index) {
        const int64_t k = static_cast<int64_t>(cam_z) - (altitude_map[index] << HEIGHT_SHIFT);
        return Sample{static_cast<int64_t>(sp) * PROJ_SCALE / sq + SCREEN_CENTER_X,
                      k * PROJ_SCALE / sq + SCREEN_CENTER_Y, shading_map[index]};
    };

    for (int32_t i = 0; i < band.samples; ++i) {
        if (q > 0) {
            const int index = (row << 9) | column;
            // Column <= left exactly when p * 240 / q + 160 <= 0, i.e. 240 p <= -160 q.
            if (static_cast<int64_t>(p) * PROJ_SCALE <=
                static_cast<int64_t>(SCREEN_CLIP.left - SCREEN_CENTER_X) * q) {
                left_waiting = true;
                left_p = p;
                left_q = q;
                left_index = index;
            } else {
                if (left_waiting) {
                    previous = project(left_p, left_q, left_index);
                    left_waiting = false;
                }
                const Sample s = project(p, q, index);
                interpolate_span<true>(EntryColumns{view.columns}, previous, s.x, s.y, s.colour);
                if (s.x >= SCREEN_CLIP.right)
                    return;
                previous = s;
            }
        }
        row = (row + band.step_row) & MAP_MASK;
        column = (column + band.step_column) & MAP_MASK;
        p = wrapping_add(p, band.dp);
        q = wrapping_add(q, band.dq);
    }
}
