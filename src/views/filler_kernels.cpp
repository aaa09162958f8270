// The column filler's hot loops, each written once in portable vectors.
#include "views/filler_kernels.h"

#include "display/planar_screen.h"
#include "views/reciprocals.h"
#include "views/vector.h"

#include <climits>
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

// Where screen column x starts in the canvas.
struct ColumnOffsets {
    uint32_t of[SCREEN_WIDTH];
    constexpr ColumnOffsets() : of() {
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            of[x] = static_cast<uint32_t>(((x & 3) * ROW_BYTES + (x >> 2)) * CANVAS_STRIDE);
    }
};
constexpr ColumnOffsets COLUMN_OFFSETS;

// A tall strip's colour rate in 16.16: at least 2^16 |d| / h and less than 1.004 above
// it, so r times it errs by under 1.004 r / 2^16, which stays below the 1 / h that
// separates r |d| / h from the next whole number for every r < h <= 200.
VECTOR_INLINE uint32_t tall_rate(uint32_t ad, uint32_t h) {
    return static_cast<uint32_t>((ad * RECIPROCALS.of[h] + 0xFFFF) >> 16);
}

// Strips of up to SHORT_STRIP_ROWS rows as one 64-bit word each: byte r of of[h * 256 +
// ad] holds floor(r ad / h) for r < h and 0 past the strip, and of[(STEP_ROWS + h) * 256
// + ad] the negation of that word. Adding the word to eight copies of the first colour
// gives the strip's bytes without a carry or borrow between them: within the strip the
// colour stays between the strip's two colours, and past it (rows that are painted again
// later) the word holds nothing.
constexpr int STEP_ROWS = SHORT_STRIP_ROWS + 1;
struct StripSteps {
    uint64_t of[2 * STEP_ROWS * 256];
    constexpr StripSteps() : of() {
        for (uint64_t h = 1; h <= SHORT_STRIP_ROWS; ++h)
            for (uint64_t ad = 0; ad < 256; ++ad) {
                uint64_t steps = 0;
                for (uint64_t r = 0; r < h; ++r)
                    steps |= (r * ad / h) << (8 * r);
                of[h * 256 + ad] = steps;
                of[(STEP_ROWS + h) * 256 + ad] = -steps;
            }
    }
};
constexpr StripSteps STRIP_STEPS;

// Sixteen rows at a time from the 16.16 rate; the rows of the last sixteen past the
// strip's length are painted again later.
VECTOR_INLINE void paint_tall(uint8_t* column, int length, uint32_t h, int k, int d) {
    const uint32_t rate = tall_rate(static_cast<uint32_t>(d < 0 ? -d : d), h);
    u32x4 sums[4];
    sums[0] = u32x4{0, 1, 2, 3} * rate;
    for (int i = 1; i < 4; ++i)
        sums[i] = sums[i - 1] + 4 * rate;
    const uint32_t step = 16 * rate;
    const i32x4 sign = i32x4{} + (d < 0 ? -1 : 0);
    const i32x4 base = i32x4{} + k;
    for (int r = 0; r < length; r += 16) {
        // Colours 0..255 in 32-bit lanes: their low bytes, every fourth byte.
        u8x16 colours[4];
        for (int i = 0; i < 4; ++i) {
            colours[i] = reinterpret_cast<u8x16>(
                base + ((reinterpret_cast<i32x4>(sums[i] >> 16) ^ sign) - sign));
            sums[i] += step;
        }
        store_vector(column + r, even_bytes(even_bytes(colours[0], colours[1]),
                                            even_bytes(colours[2], colours[3])));
    }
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

// The strips to paint, 64 columns at a time as bit masks: those with rows to paint
// (top < end), the short ones among them painted with one word store each. Each
// column's row of the steps table (by its height and the direction and size of its
// colour change) is found for all columns at once.
VECTOR_CLONES void paint_strips(StripCanvas& canvas, const uint8_t* top, const uint8_t* end,
                                const uint8_t* bottom, const uint8_t* from, const uint8_t* to) {
    uint8_t* const base = &canvas.bytes[0][0][0];
    const u8x16 short_rows = u8x16{} + SHORT_STRIP_ROWS;
    static_assert(SCREEN_WIDTH % 64 == 0);
    for (int g = 0; g < SCREEN_WIDTH; g += 64) {
        uint64_t short_strips = 0, tall_strips = 0;
        alignas(16) uint16_t steps_row[64];
        for (int i = 0; i < 64; i += 16) {
            u8x16 t, e, b, k, c;
            load_vector(t, top + g + i);
            load_vector(e, end + g + i);
            load_vector(b, bottom + g + i);
            load_vector(k, from + g + i);
            load_vector(c, to + g + i);
            const u8x16 h = b - t;
            const u8x16 shows = reinterpret_cast<u8x16>(t < e);
            const u8x16 fits = reinterpret_cast<u8x16>(h <= short_rows);
            short_strips |= uint64_t{byte_mask_bits(shows & fits)} << i;
            tall_strips |= uint64_t{byte_mask_bits(shows & ~fits)} << i;
            const u8x16 down = reinterpret_cast<u8x16>(c < k);
            const u8x16 change = down ? k - c : c - k;
            // The table row of each column's steps, low bytes first.
            const u8x16 row = h + (down & STEP_ROWS);
            store_vector(steps_row + i, __builtin_shufflevector(change, row, 0, 16, 1, 17, 2, 18, 3,
                                                                19, 4, 20, 5, 21, 6, 22, 7, 23));
            store_vector(steps_row + i + 8,
                         __builtin_shufflevector(change, row, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28,
                                                 13, 29, 14, 30, 15, 31));
        }
        // Indexed from the group's first column, unsigned: no sign extensions and no
        // addition per strip.
        const uint8_t* const group_from = from + g;
        const uint8_t* const group_top = top + g;
        const uint32_t* const group_offsets = COLUMN_OFFSETS.of + g;
        for (uint64_t m = short_strips; m != 0; m &= m - 1) {
            const size_t i = static_cast<size_t>(__builtin_ctzll(m));
            const uint64_t word =
                group_from[i] * uint64_t{0x0101010101010101} + STRIP_STEPS.of[steps_row[i]];
            std::memcpy(base + group_offsets[i] + group_top[i], &word, sizeof word);
        }
        for (uint64_t m = tall_strips; m != 0; m &= m - 1) {
            const int x = g + __builtin_ctzll(m);
            paint_tall(base + COLUMN_OFFSETS.of[x] + top[x], end[x] - top[x],
                       static_cast<uint32_t>(bottom[x] - top[x]), from[x], to[x] - from[x]);
        }
    }
}

// Sixteen canvas columns of sixteen rows each become sixteen page rows of sixteen
// bytes. Interleaving row j with row j + 8 four times over rotates each byte's
// (row, column) bit pattern by four places, which is the transpose.
VECTOR_CLONES void copy_canvas_plane(const StripCanvas& canvas, int plane, uint8_t* page) {
    for (int i0 = 0; i0 < ROW_BYTES; i0 += 16)
        for (int y0 = 0; y0 < SCREEN_HEIGHT; y0 += 16) {
            u8x16 a[16], b[16];
            for (int j = 0; j < 16; ++j)
                load_vector(a[j], &canvas.bytes[plane][i0 + j][y0]);
            for (int round = 0; round < 4; ++round) {
                for (int j = 0; j < 8; ++j) {
                    b[2 * j] = __builtin_shufflevector(a[j], a[j + 8], 0, 16, 1, 17, 2, 18, 3, 19,
                                                       4, 20, 5, 21, 6, 22, 7, 23);
                    b[2 * j + 1] = __builtin_shufflevector(a[j], a[j + 8], 8, 24, 9, 25, 10, 26, 11,
                                                           27, 12, 28, 13, 29, 14, 30, 15, 31);
                }
                std::memcpy(a, b, sizeof a);
            }
            const int rows = SCREEN_HEIGHT - y0 < 16 ? SCREEN_HEIGHT - y0 : 16;
            for (int r = 0; r < rows; ++r)
                store_vector(page + (y0 + r) * ROW_BYTES + i0, a[r]);
        }
}

namespace {

// Thirty-two screen columns side by side, one byte each. Rows and colours are compared
// as signed bytes offset by 128, which order as the unsigned ones do.
typedef uint8_t u8x32 __attribute__((vector_size(32)));
typedef int8_t i8x32 __attribute__((vector_size(32)));
constexpr int GROUP_COLUMNS = 32;
constexpr int MAX_FRAME_SETS = FIELD_SIZE_MAX / 2 + 2;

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
    i8x32 t, top_s, shown_s;
    offset_signed(t, h - rem);
    offset_signed(top_s, top);
    offset_signed(shown_s, shown);
    const u8x32 steps = (q ^ down) - down;
    const u8x32 sign = down | 1;
    u8x32 colour = from;
    i8x32 e = reinterpret_cast<i8x32>(u8x32{} + 0x80); // 0, offset
    i8x32 y = i8x32{} + static_cast<int8_t>(first - 128);
    int row = first;
    for (; row <= last_top; ++row, y += 1) {
        const u8x32 waiting = reinterpret_cast<u8x32>(top_s > y);
        const u8x32 inside = reinterpret_cast<u8x32>(shown_s > y) & ~waiting;
        u8x32 pixels;
        load_vector(pixels, tile[row]);
        store_vector(tile[row], (pixels & ~inside) | (colour & inside));
        const u8x32 carry = ~(reinterpret_cast<u8x32>(t > e) | waiting);
        e = reinterpret_cast<i8x32>(reinterpret_cast<u8x32>(e) + (rem & ~waiting) - (h & carry));
        colour += (steps & ~waiting) + (sign & carry);
    }
    for (; row < past; ++row, y += 1) {
        const u8x32 inside = reinterpret_cast<u8x32>(shown_s > y) & shows;
        u8x32 pixels;
        load_vector(pixels, tile[row]);
        store_vector(tile[row], (pixels & ~inside) | (colour & inside));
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
                                    const uint8_t (*colours)[SCREEN_WIDTH],
                                    const uint8_t (*shown)[SCREEN_WIDTH], int count,
                                    uint8_t* const* planes) {
    // Two groups' rows side by side, so that each row goes to the planes as whole vectors.
    alignas(32) uint8_t tile[SCREEN_HEIGHT][2 * GROUP_COLUMNS];
    // The strips of more than one row, painted in a second pass.
    alignas(32) static uint8_t strip_steps[MAX_FRAME_SETS][GROUP_COLUMNS];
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
            int stepped = 0;
            for (int b = 1; b < count; ++b) {
                u8x32 top, end, bottom, from, to;
                load_vector(top, rows[b - 1] + g);
                load_vector(end, shown[b] + g);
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
                // The strip's colour steps, kept for the second pass: the divisions of
                // consecutive strips then overlap instead of each waiting for the last's rows.
                load_vector(bottom, rows[b] + g);
                load_vector(to, colours[b] + g);
                const u8x32 h = ((bottom - top) & shows) | (~shows & 1);
                const u8x32 change = (from > to ? from : to) - (from < to ? from : to);
                u8x32 q;
                quotients(q, change, h);
                store_vector(strip_steps[stepped], q);
                const int last_top = 255 - lowest_bytes(~(top & shows), ~(top & shows))[0];
                stepped_strips[stepped++] = {b, first, last_top, past};
            }
            for (int i = 0; i < stepped; ++i) {
                const SteppedStrip& strip = stepped_strips[i];
                const int b = strip.set;
                u8x32 top, end, bottom, from, to, q;
                load_vector(top, rows[b - 1] + g);
                load_vector(end, shown[b] + g);
                load_vector(bottom, rows[b] + g);
                load_vector(from, colours[b - 1] + g);
                load_vector(to, colours[b] + g);
                load_vector(q, strip_steps[i]);
                const u8x32 shows = reinterpret_cast<u8x32>(top < end);
                paint_group_strip(group_rows, top, end, shows, bottom, from, to, q, strip.first,
                                  strip.last_top, strip.past);
            }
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

uint32_t strip_rate_steps(uint32_t r, uint32_t ad, uint32_t h) {
    return (r * tall_rate(ad, h)) >> 16;
}

uint32_t strip_table_steps(uint32_t r, uint32_t ad, uint32_t h) {
    return static_cast<uint32_t>(STRIP_STEPS.of[h * 256 + ad] >> (8 * r)) & 0xFF;
}
