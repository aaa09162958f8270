// The column filler's hot loops, each written once in portable vectors.
#include "views/filler_kernels.h"

#include "display/planar_screen.h"
#include "views/vector.h"

#include <cstddef>
#include <cstring>

#ifdef X86_AVX2_FORMS
#include <immintrin.h>
#endif

namespace {

// The even bytes of two vectors: on every target one or two instructions per vector
// (a pack, an unzip, a shuffle).
VECTOR_INLINE u8x16 even_bytes(const u8x16& a, const u8x16& b) {
    return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
}

} // namespace

// The rows and colours of a call's entries, the portable form.
namespace by_processor {

PORTABLE_FORM void record_entries(const ColumnEntry* entries, uint8_t* rows, uint8_t* colours) {
    // An entry is two 32-bit lanes, its row and then its colour in the lowest byte of
    // the other: one shuffle of two vectors gives four entries' rows, another their
    // colours. Only the rows are clamped (a negative one masked away by its sign), and
    // then the lowest bytes of four vectors are sixteen rows, or colours, in order.
    for (int g = 0; g < SCREEN_WIDTH; g += 16) {
        i32x4 r[4], c[4];
        for (int i = 0; i < 4; ++i) {
            i32x4 a, b;
            load_vector(a, entries + g + 4 * i);
            load_vector(b, entries + g + 4 * i + 2);
            r[i] = __builtin_shufflevector(a, b, 0, 2, 4, 6);
            c[i] = __builtin_shufflevector(a, b, 1, 3, 5, 7);
            r[i] &= ~(r[i] >> 31);
            r[i] = r[i] > SCREEN_HEIGHT ? SCREEN_HEIGHT : r[i];
        }
        auto lowest_bytes = [](const i32x4* v) {
            return even_bytes(
                even_bytes(reinterpret_cast<u8x16>(v[0]), reinterpret_cast<u8x16>(v[1])),
                even_bytes(reinterpret_cast<u8x16>(v[2]), reinterpret_cast<u8x16>(v[3])));
        };
        store_vector(rows + g, lowest_bytes(r));
        store_vector(colours + g, lowest_bytes(c));
    }
}

#ifdef X86_AVX2_FORMS
// The AVX2 form, kept for taking about 30% less time than the AVX2 build of the
// portable loop (5.9 against 8.4 us of a BM_RenderPilotView/256 frame, by perf): four
// entries to a vector, clamped at once, and one byte shuffle that sorts sixteen rows
// from sixteen colours after two packs.
AVX2_FORM void record_entries(const ColumnEntry* entries, uint8_t* rows, uint8_t* colours) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i bottom = _mm256_set1_epi32(SCREEN_HEIGHT);
    const __m256i low_byte = _mm256_set1_epi32(0xFF);
    // After the packs each half holds row, colour pairs of entries 0, 1, 4, 5, 8, 9, 12,
    // 13 (low half) or 2, 3, 6, 7, ... (high half); rows first, then colours.
    const __m256i split = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0,
                                           2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0,
                                           1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    for (int g = 0; g < SCREEN_WIDTH; g += 16) {
        __m256i e[4];
        for (int j = 0; j < 4; ++j) {
            const __m256i c =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(entries + g + 4 * j));
            e[j] = _mm256_and_si256(
                _mm256_blend_epi32(c, _mm256_min_epi32(_mm256_max_epi32(c, zero), bottom), 0x55),
                low_byte);
        }
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_packus_epi32(e[0], e[1]), _mm256_packus_epi32(e[2], e[3]));
        const __m256i halves = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(bytes, split), 0xD8);
        const __m256i in_order = _mm256_shuffle_epi8(halves, order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows + g), _mm256_castsi256_si128(in_order));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(colours + g),
                         _mm256_extracti128_si256(in_order, 1));
    }
}
#endif

} // namespace by_processor

void record_column_entries(const ColumnEntry* entries, uint8_t* rows, uint8_t* colours) {
    static_assert(sizeof(ColumnEntry) == 8 && offsetof(ColumnEntry, y) == 0 &&
                  offsetof(ColumnEntry, colour) == 4);
    by_processor::record_entries(entries, rows, colours);
}

namespace {

// Thirty-two screen columns side by side, one byte each. Rows and colours are compared
// as signed bytes offset by 128, which order as the unsigned ones do.
typedef uint8_t u8x32 __attribute__((vector_size(32)));
typedef int8_t i8x32 __attribute__((vector_size(32)));
constexpr int GROUP_COLUMNS = 32;
constexpr int MAX_FRAME_SETS = FIELD_SIZE_MAX / 2 + 2; // as the filler keeps

VECTOR_INLINE void offset_signed(i8x32& s, const u8x32& v) {
    s = reinterpret_cast<i8x32>(v ^ 0x80);
}

VECTOR_INLINE u8x16 low_half(const u8x32& v) {
    return __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

VECTOR_INLINE u8x16 high_half(const u8x32& v) {
    return __builtin_shufflevector(v, v, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                                   31);
}

// The lowest byte of a (in byte 0 of the result) and of b (in byte 8), by halving them
// together.
VECTOR_INLINE u8x16 lowest_bytes(const u8x32& a, const u8x32& b) {
    const u8x16 a1 = low_half(a) < high_half(a) ? low_half(a) : high_half(a);
    const u8x16 b1 = low_half(b) < high_half(b) ? low_half(b) : high_half(b);
    const u8x16 l =
        __builtin_shufflevector(a1, b1, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
    const u8x16 h = __builtin_shufflevector(a1, b1, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27,
                                            28, 29, 30, 31);
    u8x16 m = l < h ? l : h;
    u8x16 t = __builtin_shufflevector(m, m, 4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14, 15, 8, 9, 10, 11);
    m = m < t ? m : t;
    t = __builtin_shufflevector(m, m, 2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
    m = m < t ? m : t;
    t = __builtin_shufflevector(m, m, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    return m < t ? m : t;
}

VECTOR_INLINE bool any_byte(const u8x32& v) {
    const u64x2 halves = reinterpret_cast<u64x2>(low_half(v) | high_half(v));
    return (halves[0] | halves[1]) != 0;
}

typedef uint32_t u32x8 __attribute__((vector_size(32)));
typedef int32_t i32x8 __attribute__((vector_size(32)));
typedef float f32x8 __attribute__((vector_size(32)));

// floor(a / h) for 0 <= a <= 255 and 1 <= h <= 255 in single precision: (a + 1/2) / h
// lies at least 1 / (2h) from a whole number, far more than the division rounds by.
// Each byte of the 32-bit lanes is taken in turn, so that no byte changes lanes.
VECTOR_INLINE void quotients(u8x32& q, const u8x32& a, const u8x32& h) {
    const u32x8 a32 = reinterpret_cast<u32x8>(a), h32 = reinterpret_cast<u32x8>(h);
    u32x8 out = {};
    for (int i = 0; i < 32; i += 8) {
        const f32x8 af =
            __builtin_convertvector(reinterpret_cast<i32x8>((a32 >> i) & 0xFF), f32x8) + 0.5f;
        const f32x8 hf = __builtin_convertvector(reinterpret_cast<i32x8>((h32 >> i) & 0xFF), f32x8);
        out |= reinterpret_cast<u32x8>(__builtin_convertvector(af / hf, i32x8)) << i;
    }
    q = reinterpret_cast<u8x32>(out);
}

// One group's strip b painted into its rows (32 columns a row, row-major): each
// column's colour stepped from row top on by the error accumulator, whole colour steps
// q and a remainder rem per row (e + rem reaching h carries one more step), and stored
// in the rows where the strip shows, top to shown - 1. Up to the last column's top some
// columns wait, holding their state; after it none does.
VECTOR_INLINE void paint_group_strip(uint8_t (*tile)[2 * GROUP_COLUMNS], const u8x32& top,
                                     const u8x32& shown, const u8x32& shows, const u8x32& bottom,
                                     const u8x32& from, const u8x32& to, const u8x32& q, int first,
                                     int last_top, int past) {
    const u8x32 h = ((bottom - top) & shows) | (~shows & 1);
    const u8x32 down = reinterpret_cast<u8x32>(to < from);
    const u8x32 change = (from > to ? from : to) - (from < to ? from : to);
    const u8x32 rem = change - q * h;
    const u8x32 steps = (q ^ down) - down;
    const u8x32 sign = down | 1;
    // Rows offset by 129 (0..200 as -127..73), so that the row before the top (offset by
    // 128) still compares: a column has begun once the row is past it. A column whose
    // strip does not show ends before every row.
    const i8x32 before_top = reinterpret_cast<i8x32>(top + 128);
    const i8x32 end =
        reinterpret_cast<i8x32>(((shown + 129) & shows) | (~shows & static_cast<uint8_t>(0x80)));
    i8x32 t;
    offset_signed(t, h - rem);
    u8x32 colour = from;
    i8x32 e = reinterpret_cast<i8x32>(u8x32{} + 0x80); // 0, offset
    i8x32 y = reinterpret_cast<i8x32>(u8x32{} + static_cast<uint8_t>(first + 129));
    int row = first;
    for (; row <= last_top; ++row, y += 1) {
        const u8x32 begun = reinterpret_cast<u8x32>(y > before_top);
        const u8x32 inside = begun & reinterpret_cast<u8x32>(end > y);
        u8x32 pixels;
        load_vector(pixels, tile[row]);
        store_vector(tile[row], pixels ^ ((pixels ^ colour) & inside));
        const u8x32 carry = begun & ~reinterpret_cast<u8x32>(t > e);
        e = reinterpret_cast<i8x32>(reinterpret_cast<u8x32>(e) + (rem & begun) - (h & carry));
        colour += (steps & begun) + (sign & carry);
    }
    for (; row < past; ++row, y += 1) {
        const u8x32 inside = reinterpret_cast<u8x32>(end > y);
        u8x32 pixels;
        load_vector(pixels, tile[row]);
        store_vector(tile[row], pixels ^ ((pixels ^ colour) & inside));
        const u8x32 carry = ~reinterpret_cast<u8x32>(t > e);
        e = reinterpret_cast<i8x32>(reinterpret_cast<u8x32>(e) + rem - (h & carry));
        colour += steps + (sign & carry);
    }
}

struct SteppedStrip {
    int set, first, last_top, past;
};

} // namespace

VECTOR_CLONES void paint_frame_rows(const uint8_t (*rows)[SCREEN_WIDTH],
                                    const uint8_t (*colours)[SCREEN_WIDTH], int count, bool closed,
                                    uint8_t* const* planes) {
    // Two groups' rows side by side, so that each row goes to the planes as whole vectors.
    alignas(32) uint8_t tile[SCREEN_HEIGHT][2 * GROUP_COLUMNS];
    // The strips of more than one row, painted in a second pass: the divisions of
    // consecutive strips then overlap instead of each waiting for the last one's rows.
    // Painting them later changes nothing when the strips shown do not overlap.
    alignas(32) static uint8_t strip_steps[MAX_FRAME_SETS][GROUP_COLUMNS];
    alignas(32) static uint8_t strip_ends[MAX_FRAME_SETS][GROUP_COLUMNS];
    static SteppedStrip stepped_strips[MAX_FRAME_SETS];
    if (count > MAX_FRAME_SETS)
        count = MAX_FRAME_SETS;
    uint8_t* const plane0 = planes[0];
    uint8_t* const plane1 = planes[1];
    uint8_t* const plane2 = planes[2];
    uint8_t* const plane3 = planes[3];
    static_assert(SCREEN_WIDTH % (2 * GROUP_COLUMNS) == 0);
    for (int g0 = 0; g0 < SCREEN_WIDTH; g0 += 2 * GROUP_COLUMNS) {
        std::memset(tile, 0, sizeof tile);
        for (int half = 0; half < 2; ++half) {
            const int g = g0 + half * GROUP_COLUMNS;
            uint8_t(*const group_rows)[2 * GROUP_COLUMNS] =
                reinterpret_cast<uint8_t(*)[2 * GROUP_COLUMNS]>(&tile[0][half * GROUP_COLUMNS]);
            auto paint_stepped = [&](int from_strip, int past_strip) {
                for (int i = from_strip; i < past_strip; ++i) {
                    const SteppedStrip& strip = stepped_strips[i];
                    const int b = strip.set;
                    u8x32 top, end, bottom, from, to, q;
                    load_vector(top, rows[b - 1] + g);
                    load_vector(end, strip_ends[i]);
                    load_vector(bottom, rows[b] + g);
                    load_vector(from, colours[b - 1] + g);
                    load_vector(to, colours[b] + g);
                    load_vector(q, strip_steps[i]);
                    const u8x32 shows = reinterpret_cast<u8x32>(top < end);
                    paint_group_strip(group_rows, top, end, shows, bottom, from, to, q, strip.first,
                                      strip.last_top, strip.past);
                }
            };
            int stepped = 0;
            u8x32 lowest_below = u8x32{} + 255;
            for (int i = 1; i < count; ++i) {
                // Closed frames go from the last call back, each strip shown down to the
                // lowest row of the calls after it; open ones in call order, whole.
                const int b = closed ? count - i : i;
                u8x32 top, end, bottom, from, to;
                load_vector(top, rows[b - 1] + g);
                load_vector(bottom, rows[b] + g);
                lowest_below = lowest_below < bottom ? lowest_below : bottom;
                end = closed ? lowest_below : bottom;
                const u8x32 shows = reinterpret_cast<u8x32>(top < end);
                if (!any_byte(shows))
                    continue;
                // The rows the strips show in: from the highest top to past the lowest end.
                const u8x16 bounds = lowest_bytes(top | ~shows, ~(end & shows));
                const int first = bounds[0], past = 255 - bounds[8];
                load_vector(from, colours[b - 1] + g);
                // Strips that show one row each (most of a far field's) show their first colour.
                if (!any_byte(~(reinterpret_cast<u8x32>(end - top == 1) | ~shows))) {
                    i8x32 top_s;
                    offset_signed(top_s, top);
                    i8x32 y = i8x32{} + static_cast<int8_t>(first - 128);
                    for (int row = first; row < past; ++row, y += 1) {
                        const u8x32 inside = reinterpret_cast<u8x32>(top_s == y) & shows;
                        u8x32 pixels;
                        load_vector(pixels, group_rows[row]);
                        store_vector(group_rows[row], (pixels & ~inside) | (from & inside));
                    }
                    continue;
                }
                load_vector(to, colours[b] + g);
                const u8x32 h = ((bottom - top) & shows) | (~shows & 1);
                const u8x32 change = (from > to ? from : to) - (from < to ? from : to);
                u8x32 q;
                quotients(q, change, h);
                store_vector(strip_steps[stepped], q);
                store_vector(strip_ends[stepped], end);
                const int last_top = 255 - lowest_bytes(~(top & shows), ~(top & shows))[0];
                stepped_strips[stepped++] = {b, first, last_top, past};
                if (!closed) {
                    paint_stepped(0, 1);
                    stepped = 0;
                }
            }
            paint_stepped(0, stepped);
        }
        // Each row's 64 columns into the four planes, 16 bytes each: the bytes of each
        // 16 columns sorted by plane, then their 4-byte pieces transposed.
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            i32x4 v[4];
            for (int i = 0; i < 4; ++i) {
                u8x16 a;
                load_vector(a, tile[y] + 16 * i);
                v[i] = reinterpret_cast<i32x4>(__builtin_shufflevector(
                    a, a, 0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
            }
            const i32x4 l01 = __builtin_shufflevector(v[0], v[1], 0, 4, 1, 5);
            const i32x4 h01 = __builtin_shufflevector(v[0], v[1], 2, 6, 3, 7);
            const i32x4 l23 = __builtin_shufflevector(v[2], v[3], 0, 4, 1, 5);
            const i32x4 h23 = __builtin_shufflevector(v[2], v[3], 2, 6, 3, 7);
            const int at = y * ROW_BYTES + g0 / 4;
            store_vector(plane0 + at, __builtin_shufflevector(l01, l23, 0, 1, 4, 5));
            store_vector(plane1 + at, __builtin_shufflevector(l01, l23, 2, 3, 6, 7));
            store_vector(plane2 + at, __builtin_shufflevector(h01, h23, 0, 1, 4, 5));
            store_vector(plane3 + at, __builtin_shufflevector(h01, h23, 2, 3, 6, 7));
        }
    }
}

void strip_quotients(const uint8_t* a, const uint8_t* h, uint8_t* q) {
    u8x32 av, hv, qv;
    load_vector(av, a);
    load_vector(hv, h);
    quotients(qv, av, hv);
    store_vector(q, qv);
}
