// The perspective view: a march over the cells ahead, far band to near band, each
// band projected sample by sample and interpolated into the column buffer, then
// painted down by the column filler.
#include "views/pilot_view.h"

#include "display/drawing.h"
#include "display/planar_screen.h"
#include "views/angle_table.h"
#include "views/column_filler.h"
#include "views/view_state.h"
#include "world/world_maps.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace {

constexpr int32_t CELL_UNITS = 1 << CELL_SHIFT;

// How the march crosses the square for each quarter of the compass: the first
// cell's offset from the camera's cell and the view offset of its corner (both in
// half fields), the step between bands and the step between samples.
struct Sector {
    int first_x, first_y;
    int band_x, band_y;
    int sample_x, sample_y;
    int u, v;
};
constexpr Sector SECTORS[4] = {
    {-1, -1, 0, +1, +1, 0, -1, +1},
    {+1, -1, -1, 0, 0, +1, +1, +1},
    {+1, +1, 0, -1, -1, 0, +1, -1},
    {-1, +1, +1, 0, 0, -1, -1, -1},
};

int sector_of(int32_t heading) {
    if (heading >= 450 && heading < 1350)
        return 1;
    if (heading >= 1350 && heading < 2250)
        return 2;
    if (heading >= 2250 && heading < 3150)
        return 3;
    return 0;
}

struct ViewPoint {
    int32_t p, q;
};

// 64-bit products and sum, arithmetic shift; the low 32 bits are kept.
ViewPoint rotate(int64_t u, int64_t v) {
    const int64_t p =
        (static_cast<int64_t>(view.cosine) * u - static_cast<int64_t>(view.sine) * v) >> 16;
    const int64_t q =
        (static_cast<int64_t>(view.sine) * u + static_cast<int64_t>(view.cosine) * v) >> 16;
    return {static_cast<int32_t>(p), static_cast<int32_t>(q)};
}

// A projected sample: screen column, screen row, colour.
struct Sample {
    int64_t x, y;
    int32_t colour;
};

// SPAN_RECIPROCALS[w] = ceil(2^32 / w), for spans up to this many columns wide.
constexpr int64_t SPAN_RECIPROCAL_COUNT = 1024;
struct SpanReciprocals {
    uint64_t of[SPAN_RECIPROCAL_COUNT];
    constexpr SpanReciprocals() : of() {
        for (uint64_t w = 1; w < SPAN_RECIPROCAL_COUNT; ++w)
            of[w] = ((uint64_t{1} << 32) + w - 1) / w;
    }
};
constexpr SpanReciprocals SPAN_RECIPROCALS;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CORVANTA_SPANS_AVX2 1
// Wide spans on the narrow path, four columns at a time: each entry is written as one
// 64-bit word, the row in the low half and the colour above it. Same sums, same
// whole parts, as the loop below.
constexpr int64_t WIDE_SPAN = 8;
const bool span_avx2 = __builtin_cpu_supports("avx2");
bool span_vectors = span_avx2;

__attribute__((target("avx2"))) void write_span_avx2(ColumnEntry* column, int64_t count,
                                                     int64_t from_y, int32_t from_colour,
                                                     uint64_t rows, uint64_t colours,
                                                     uint64_t row_rate, uint64_t colour_rate,
                                                     int64_t row_sign, int32_t colour_sign) {
    static_assert(sizeof(ColumnEntry) == 8);
    const __m256i lane = _mm256_setr_epi64x(0, 1, 2, 3);
    __m256i row_sum = _mm256_setr_epi64x(
        static_cast<int64_t>(rows), static_cast<int64_t>(rows + row_rate),
        static_cast<int64_t>(rows + 2 * row_rate), static_cast<int64_t>(rows + 3 * row_rate));
    __m256i colour_sum = _mm256_setr_epi64x(static_cast<int64_t>(colours),
                                            static_cast<int64_t>(colours + colour_rate),
                                            static_cast<int64_t>(colours + 2 * colour_rate),
                                            static_cast<int64_t>(colours + 3 * colour_rate));
    const __m256i row_step = _mm256_set1_epi64x(static_cast<int64_t>(row_rate * 4));
    const __m256i colour_step = _mm256_set1_epi64x(static_cast<int64_t>(colour_rate * 4));
    const __m256i rsign = _mm256_set1_epi64x(row_sign);
    const __m256i csign = _mm256_set1_epi64x(colour_sign);
    const __m256i y0 = _mm256_set1_epi64x(from_y);
    const __m256i k0 = _mm256_set1_epi64x(from_colour);
    const __m256i low_half = _mm256_set1_epi64x(0xFFFFFFFF);
    const __m256i byte = _mm256_set1_epi64x(0xFF);
#define CORVANTA_SPAN_ENTRIES()                                                                    \
    _mm256_or_si256(                                                                               \
        _mm256_and_si256(                                                                          \
            _mm256_add_epi64(                                                                      \
                y0,                                                                                \
                _mm256_sub_epi64(_mm256_xor_si256(_mm256_srli_epi64(row_sum, 32), rsign), rsign)), \
            low_half),                                                                             \
        _mm256_slli_epi64(                                                                         \
            _mm256_and_si256(                                                                      \
                _mm256_add_epi64(                                                                  \
                    k0, _mm256_sub_epi64(                                                          \
                            _mm256_xor_si256(_mm256_srli_epi64(colour_sum, 32), csign), csign)),   \
                byte),                                                                             \
            32))
    int64_t j = 0;
    for (; j + 4 <= count; j += 4) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(column + j), CORVANTA_SPAN_ENTRIES());
        row_sum = _mm256_add_epi64(row_sum, row_step);
        colour_sum = _mm256_add_epi64(colour_sum, colour_step);
    }
    if (j < count) {
        const __m256i keep = _mm256_cmpgt_epi64(_mm256_set1_epi64x(count - j), lane);
        _mm256_maskstore_epi64(reinterpret_cast<long long*>(column + j), keep,
                               CORVANTA_SPAN_ENTRIES());
    }
#undef CORVANTA_SPAN_ENTRIES
}
#endif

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

// Writes the columns from the previous sample up to (not including) the new one.
// Row and colour advance by floor(|d| * j / w) after j columns, kept as whole steps
// per column plus an error accumulator of the remainders, which is exactly what
// the one-at-a-time accumulators give; the carries are taken without branches.
template <bool Wide> void interpolate_span(const Sample& from, int64_t sx, int64_t sy, int32_t t) {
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

    ColumnEntry* column = view.columns + first;
    ColumnEntry* const last = view.columns + (end - 1);

    // Usual spans: each slope as one 32.32 fixed-point rate, with no chain of carries
    // from column to column. floor(n * R / 2^32) = floor(n / w) for R = ceil(2^32 / w)
    // whenever n < 2^32 / w, and here n = |d| * j < |d| * w, hence the bound below
    // (for the colours it holds whenever w < 1024, as |d| <= 255).
    if (w < SPAN_RECIPROCAL_COUNT &&
        static_cast<uint64_t>(ady) * static_cast<uint64_t>(w * w) < (uint64_t{1} << 32)) {
        const uint64_t reciprocal = SPAN_RECIPROCALS.of[w];
        const uint64_t row_rate = static_cast<uint64_t>(ady) * reciprocal;
        const uint64_t colour_rate = static_cast<uint64_t>(adc) * reciprocal;
        const uint64_t skipped = static_cast<uint64_t>(first - from.x);
        uint64_t rows = skipped * row_rate, colours = skipped * colour_rate;
        const int64_t row_sign = dy < 0 ? -1 : 0;
        const int32_t colour_sign = dc < 0 ? -1 : 0;
#ifdef CORVANTA_SPANS_AVX2
        if (!Wide && span_vectors && last - column >= WIDE_SPAN) {
            write_span_avx2(column, last - column + 1, from.y, from.colour, rows, colours, row_rate,
                            colour_rate, row_sign, colour_sign);
            return;
        }
#endif
        for (;; ++column, rows += row_rate, colours += colour_rate) {
            const int64_t row_steps = static_cast<int64_t>(rows >> 32);
            const int32_t colour_steps = static_cast<int32_t>(colours >> 32);
            column->y = stored_row<Wide>(from.y + ((row_steps ^ row_sign) - row_sign));
            column->colour =
                static_cast<uint8_t>(from.colour + ((colour_steps ^ colour_sign) - colour_sign));
            if (column == last)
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
    for (;;) {
        column->y = stored_row<Wide>(y);
        column->colour = static_cast<uint8_t>(k);
        if (column == last)
            break;
        ++column;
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

struct Band {
    int32_t p, q;    // view position of the first sample
    int32_t dp, dq;  // view step from sample to sample
    int row, column; // the first cell
    int step_row, step_column;
    int32_t samples;
};

// One band, left to right. On the narrow path every product of the projection
// fits 32 bits, so 32-bit divisions give the same quotients as 64-bit ones.
template <bool Wide> void march_band(const Band& band) {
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
        Sample s;
        const int32_t height = altitude_map[index] << HEIGHT_SHIFT;
        if constexpr (Wide) {
            const int64_t k = static_cast<int64_t>(cam_z) - height;
            s.x = static_cast<int64_t>(sp) * PROJ_SCALE / sq + SCREEN_CENTER_X;
            s.y = k * PROJ_SCALE / sq + SCREEN_CENTER_Y;
        } else {
            s.x = (sp * PROJ_SCALE) / sq + SCREEN_CENTER_X;
            s.y = ((cam_z - height) * PROJ_SCALE) / sq + SCREEN_CENTER_Y;
        }
        s.colour = shading_map[index];
        return s;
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
                interpolate_span<Wide>(previous, s.x, s.y, s.colour);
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

// The samples i = 0..n-1 of a band where l0 + i * dl > 0: an interval, as the value
// is linear in i. Found by a quotient, then settled against the exact test.
struct Interval {
    int32_t begin, end;
};
Interval positive_run(int64_t l0, int64_t dl, int32_t n) {
    auto positive = [&](int64_t i) { return l0 + i * dl > 0; };
    if (dl == 0)
        return l0 > 0 ? Interval{0, n} : Interval{0, 0};
    // The crossing lies near i = -l0 / dl.
    int64_t edge = -l0 / dl;
    edge = edge < -1 ? -1 : (edge > n ? n : edge);
    if (dl > 0) {
        // Rising: positive from the first i past the crossing onwards.
        while (edge > 0 && positive(edge - 1))
            --edge;
        while (edge < n && !positive(edge))
            ++edge;
        return {static_cast<int32_t>(edge < 0 ? 0 : edge), n};
    }
    // Falling: positive up to the crossing.
    int64_t end = edge + 1;
    end = end < 0 ? 0 : (end > n ? n : end);
    while (end > 0 && !positive(end - 1))
        --end;
    while (end < n && positive(end))
        ++end;
    return {0, static_cast<int32_t>(end)};
}

// A band's samples from the one that starts its first span to the one that ends it:
// depths, heights above the ground (K) and colours in, screen columns and rows out.
constexpr int MAX_BAND_SAMPLES = 512 + 4;
struct BandSamples {
    alignas(32) int32_t k[MAX_BAND_SAMPLES];
    alignas(32) int32_t x[MAX_BAND_SAMPLES];
    alignas(32) int32_t y[MAX_BAND_SAMPLES];
    uint8_t colour[MAX_BAND_SAMPLES];
};
BandSamples band_samples;

// Column and row of samples p = p0 + j dp, q = q0 + j dq (q > 0), j < count. Every
// product of the narrow path is below 2^32 and so exact as a double, and a double
// quotient of two such integers truncates to the integer quotient: off a whole
// number, a/b lies at least 1/|b| from it, far more than the rounding moves it.
void project_portable(int32_t p0, int32_t dp, int32_t q0, int32_t dq, int count, BandSamples& s) {
    for (int j = 0; j < count; ++j) {
        const int32_t p = p0 + j * dp, q = q0 + j * dq;
        s.x[j] = (p * PROJ_SCALE) / q + SCREEN_CENTER_X;
        s.y[j] = (s.k[j] * PROJ_SCALE) / q + SCREEN_CENTER_Y;
    }
}

#ifdef CORVANTA_SPANS_AVX2
__attribute__((target("avx2"))) void project_avx2(int32_t p0, int32_t dp, int32_t q0, int32_t dq,
                                                  int count, BandSamples& s) {
    const __m256d lane = _mm256_setr_pd(0, 1, 2, 3);
    const __m256d scale = _mm256_set1_pd(PROJ_SCALE);
    __m256d p = _mm256_mul_pd(
        _mm256_add_pd(_mm256_set1_pd(p0), _mm256_mul_pd(lane, _mm256_set1_pd(dp))), scale);
    __m256d q = _mm256_add_pd(_mm256_set1_pd(q0), _mm256_mul_pd(lane, _mm256_set1_pd(dq)));
    const __m256d p_step = _mm256_set1_pd(4.0 * dp * PROJ_SCALE);
    const __m256d q_step = _mm256_set1_pd(4.0 * dq);
    const __m128i centre_x = _mm_set1_epi32(SCREEN_CENTER_X);
    const __m128i centre_y = _mm_set1_epi32(SCREEN_CENTER_Y);
    for (int j = 0; j < count; j += 4) {
        const __m256d k = _mm256_mul_pd(
            _mm256_cvtepi32_pd(_mm_load_si128(reinterpret_cast<const __m128i*>(s.k + j))), scale);
        _mm_store_si128(reinterpret_cast<__m128i*>(s.x + j),
                        _mm_add_epi32(_mm256_cvttpd_epi32(_mm256_div_pd(p, q)), centre_x));
        _mm_store_si128(reinterpret_cast<__m128i*>(s.y + j),
                        _mm_add_epi32(_mm256_cvttpd_epi32(_mm256_div_pd(k, q)), centre_y));
        p = _mm256_add_pd(p, p_step);
        q = _mm256_add_pd(q, q_step);
    }
}
#endif

#ifdef CORVANTA_SPANS_AVX2
// All of a band's spans whose columns run left to right. The spans between samples
// on the screen, away from its right edge, are written eight columns at a time: their
// stores may run up to eight entries past a span's end (never past the buffer's), which the next
// span (it starts there) overwrites, and past the band's last span they are put back. The first
// span (it may start left of the screen), the last one and any span too steep for the 32.32 rates
// take the general form.
__attribute__((target("avx2"))) void write_band_spans_avx2(const BandSamples& s, int count) {
    constexpr int32_t LEFT = SCREEN_CLIP.left, RIGHT = SCREEN_CLIP.right;
    constexpr int OVERRUN = 8; // eight stored entries past an empty span
    ColumnEntry* const columns = view.columns;
    const int32_t band_end = s.x[count - 1] < RIGHT ? s.x[count - 1] : RIGHT;
    ColumnEntry kept[OVERRUN];
    const int kept_count =
        band_end < LEFT ? 0 : (RIGHT - band_end < OVERRUN ? RIGHT - band_end : OVERRUN);
    for (int i = 0; i < kept_count; ++i)
        kept[i] = columns[band_end + i];
    auto general = [&](int j) {
        interpolate_span<false>(Sample{s.x[j - 1], s.y[j - 1], s.colour[j - 1]}, s.x[j], s.y[j],
                                s.colour[j]);
    };

    int j = 1;
    if (count > 1 && s.x[0] < LEFT)
        general(j++);
    // Row and colour as 32.32 sums, two columns to a vector: (row, colour) of columns
    // 0 and 2 of four in one, of columns 1 and 3 in the other. A falling sum is kept
    // as 2^32 - 1 minus its steps, so that the whole part reads off the high 32 bits.
    for (; j < count - 1; ++j) {
        const int32_t px = s.x[j - 1], w = s.x[j] - px;
        const int32_t py = s.y[j - 1], dy = s.y[j] - py;
        const int32_t pc = s.colour[j - 1], dc = s.colour[j] - pc;
        const uint64_t ady = static_cast<uint64_t>(dy < 0 ? -static_cast<int64_t>(dy) : dy);
        // Stores cover eight entries, or w rounded up to four; all inside the buffer.
        const int32_t stored = w > 8 ? (w + 3) & ~3 : 8;
        if (px + stored > RIGHT ||
            ady * static_cast<uint64_t>(w) * static_cast<uint64_t>(w) >= (uint64_t{1} << 32)) {
            general(j);
            continue;
        }
        const uint64_t adc = static_cast<uint64_t>(dc < 0 ? -dc : dc);
        const uint64_t reciprocal = SPAN_RECIPROCALS.of[w];
        const uint64_t row_neg = static_cast<uint64_t>(static_cast<int64_t>(dy >> 31));
        const uint64_t colour_neg = static_cast<uint64_t>(static_cast<int64_t>(dc >> 31));
        const uint64_t row_step = ((ady * reciprocal) ^ row_neg) - row_neg;
        const uint64_t colour_step = ((adc * reciprocal) ^ colour_neg) - colour_neg;
        const uint64_t row0 =
            (static_cast<uint64_t>(static_cast<uint32_t>(py)) << 32) | (row_neg & 0xFFFFFFFFu);
        const uint64_t colour0 = (static_cast<uint64_t>(pc) << 32) | (colour_neg & 0xFFFFFFFFu);
        const __m128i start =
            _mm_set_epi64x(static_cast<int64_t>(colour0), static_cast<int64_t>(row0));
        const __m128i step =
            _mm_set_epi64x(static_cast<int64_t>(colour_step), static_cast<int64_t>(row_step));
        const __m128i step2 = _mm_add_epi64(step, step);
        __m256i even =
            _mm256_inserti128_si256(_mm256_castsi128_si256(start), _mm_add_epi64(start, step2), 1);
        __m256i odd = _mm256_add_epi64(even, _mm256_broadcastsi128_si256(step));
        const __m256i step4 = _mm256_broadcastsi128_si256(_mm_add_epi64(step2, step2));
        ColumnEntry* const column = columns + px;
        for (int chunk = 0; chunk < 2; ++chunk) {
            // The high halves of each sum pair are the entry: row, then colour.
            const __m256i entries = _mm256_unpacklo_epi64(_mm256_shuffle_epi32(even, 0xDD),
                                                          _mm256_shuffle_epi32(odd, 0xDD));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(column + 4 * chunk), entries);
            even = _mm256_add_epi64(even, step4);
            odd = _mm256_add_epi64(odd, step4);
        }
        if (w > 8) [[unlikely]] {
            for (int32_t c = 8; c < stored; c += 4) {
                const __m256i entries = _mm256_unpacklo_epi64(_mm256_shuffle_epi32(even, 0xDD),
                                                              _mm256_shuffle_epi32(odd, 0xDD));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(column + c), entries);
                even = _mm256_add_epi64(even, step4);
                odd = _mm256_add_epi64(odd, step4);
            }
        }
    }
    if (j < count)
        general(j);
    for (int i = 0; i < kept_count; ++i)
        columns[band_end + i] = kept[i];
}

// Column order along a band follows the sign of dp q - p dq, the same for every
// sample (the projection of a line is monotonic); left to right when it is positive.
bool runs_left_to_right(int32_t p, int32_t q, int32_t dp, int32_t dq) {
    return static_cast<int64_t>(dp) * q - static_cast<int64_t>(p) * dq >= 0;
}
#endif

// The narrow path. Along a band p and q change linearly without wrapping, so the
// samples in front of the camera form one run, those right of the screen's left edge
// another, those at or past its right edge a third, and the visible ones lie where
// the first two overlap; the last sample in front but left of the screen starts the
// first span, and the first visible one at or past the right edge ends the band. Only
// those samples are visited.
void march_band_narrow(const Band& band) {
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
        return;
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
    const int32_t cam_z = view.cam_z;
    int index = map_index(band.row + from * band.step_row, band.column + from * band.step_column);
    auto read_cell = [&](int j) {
        s.k[j] = cam_z - (altitude_map[index] << HEIGHT_SHIFT);
        s.colour[j] = shading_map[index];
    };
    // A step along x moves the index by a whole map row (wrapping the index wraps x);
    // one along y stays inside the row.
    if (band.step_row != 0) {
        const int step = band.step_row * MAP_SIZE;
        for (int j = 0; j < count; ++j, index = (index + step) & (MAP_CELLS - 1))
            read_cell(j);
    } else {
        const int step = band.step_column;
        for (int j = 0; j < count; ++j, index = (index & ~MAP_MASK) | ((index + step) & MAP_MASK))
            read_cell(j);
    }
    const int32_t p0 = band.p + from * band.dp, q0 = band.q + from * band.dq;
#ifdef CORVANTA_SPANS_AVX2
    if (span_vectors) {
        for (int j = count; j < ((count + 3) & ~3); ++j)
            s.k[j] = 0;
        project_avx2(p0, band.dp, q0, band.dq, count, s);
    } else
#endif
        project_portable(p0, band.dp, q0, band.dq, count, s);

        // Without a sample left of the screen the first one's span (from column 320) is
        // empty, and it only becomes the previous sample.
#ifdef CORVANTA_SPANS_AVX2
    if (span_vectors && runs_left_to_right(p0, q0, band.dp, band.dq)) {
        write_band_spans_avx2(s, count);
        return;
    }
#endif
    Sample previous = {s.x[0], s.y[0], s.colour[0]};
    for (int j = 1; j < count; ++j) {
        interpolate_span<false>(previous, s.x[j], s.y[j], s.colour[j]);
        previous = {s.x[j], s.y[j], s.colour[j]};
    }
}

} // namespace

void set_pilot_span_vector_path(bool enabled) {
#ifdef CORVANTA_SPANS_AVX2
    span_vectors = enabled && span_avx2;
#else
    (void)enabled;
#endif
}

PilotMarchStart pilot_march_start() {
    const int32_t half = view.half_field;
    const int32_t fx = view.cam_x & (CELL_UNITS - 1), fy = view.cam_y & (CELL_UNITS - 1);
    PilotMarchStart start;
    start.sector = sector_of(view.heading);
    const Sector& sector = SECTORS[start.sector];
    start.first_row = ((view.cam_x >> CELL_SHIFT) + sector.first_x * half) & MAP_MASK;
    start.first_column = ((view.cam_y >> CELL_SHIFT) + sector.first_y * half) & MAP_MASK;

    const int64_t span = static_cast<int64_t>(half) * CELL_UNITS;
    const ViewPoint corner = rotate(sector.u * span - fx, sector.v * span + fy);
    const ViewPoint step = rotate(static_cast<int64_t>(sector.sample_x) * CELL_UNITS,
                                  -static_cast<int64_t>(sector.sample_y) * CELL_UNITS);
    start.p = corner.p;
    start.q = corner.q;
    start.sample_dp = step.p;
    start.sample_dq = step.q;
    // The band step is the sample step turned a quarter, not a rotation of its own:
    // the two differ by a unit at some headings, and the picture follows this one.
    start.band_dp = step.q;
    start.band_dq = wrapping_add(0, -step.p);
    return start;
}

void render_pilot_view() {
    // The batched filler writes every byte of the back page, sky included.
    const bool batched = begin_frame_fill(int64_t{view.half_field} + 1);
    if (!batched)
        clear_back_page(0);

    const PilotMarchStart start = pilot_march_start();
    const Sector& sector = SECTORS[start.sector];
    Band band;
    band.p = start.p;
    band.q = start.q;
    band.dp = start.sample_dp;
    band.dq = start.sample_dq;
    band.row = start.first_row;
    band.column = start.first_column;
    band.step_row = sector.sample_x;
    band.step_column = sector.sample_y;
    band.samples = view.field_size;

    // The narrow path's bounds keep every product of the projection, and every row,
    // inside 32 bits: with |sine|, |cosine| <= 1, a half field of at most 256 and at
    // most 512 samples a band, |p| and |q| stay below 2^22.1 (first corner, plus the
    // sample and band steps), and |K| < 8.1 million. Cameras or depths that tools set
    // beyond these take the 64-bit path.
    const int32_t half = view.half_field;
    const bool narrow = half > 0 && half <= 256 && view.field_size <= 512 &&
                        view.cam_z > -8000000 && view.cam_z < 8000000 && view.sine >= -FIXED_ONE &&
                        view.sine <= FIXED_ONE && view.cosine >= -FIXED_ONE &&
                        view.cosine <= FIXED_ONE;

    for (int32_t b = half; b >= 1; --b) {
        if (narrow)
            march_band_narrow(band);
        else
            march_band<true>(band);
        fill_column_spans();
        band.p = wrapping_add(band.p, start.band_dp);
        band.q = wrapping_add(band.q, start.band_dq);
        band.row = (band.row + sector.band_x) & MAP_MASK;
        band.column = (band.column + sector.band_y) & MAP_MASK;
    }

    const uint8_t ground =
        shading_map[map_index(view.cam_x >> CELL_SHIFT, view.cam_y >> CELL_SHIFT)];
    for (ColumnEntry& entry : view.columns)
        entry = {SCREEN_CLIP.bottom, ground};
    fill_column_spans();
    if (batched)
        finish_frame_fill();
}
