// The column filler's hot loops, each written once in portable vectors.
#include "views/filler_kernels.h"

#include "display/planar_screen.h"
#include "views/vector.h"

#include <cstddef>

#ifdef X86_AVX2_FORMS
#include <immintrin.h>
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

typedef uint16_t u16x8 __attribute__((vector_size(16)));

// The even bytes of two vectors, and the odd ones: on every target one or two
// instructions per vector (a pack, an unzip, a shuffle).
VECTOR_INLINE u8x16 even_bytes(const u8x16& a, const u8x16& b) {
    return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
}

VECTOR_INLINE u8x16 odd_bytes(const u8x16& a, const u8x16& b) {
    return __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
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

// A group of screen columns side by side, one byte each: 32 where the processor has
// 32-byte vectors, 16 elsewhere (GCC takes comparisons of vectors wider than the
// target's apart byte by byte, and two 16-byte halves held side by side spill SSE2's
// registers in the painting's loops). Rows and colours are
// compared as signed bytes, offset so that they order as the unsigned ones do.
struct Group16 {
    static constexpr int W = 16;
    typedef u8x16 U;
    typedef int8_t S __attribute__((vector_size(16)));
    // The lowest of the group's bytes and of another's, in bytes 0 and 8.
    VECTOR_INLINE static u8x16 pair(const U& a, const U& b) {
        const u8x16 low =
            __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
        const u8x16 high = __builtin_shufflevector(a, b, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26,
                                                   27, 28, 29, 30, 31);
        return low < high ? low : high;
    }
    // Whether every byte of a mask (bytes of 0 and 0xFF) is set: where SSE2 is there, one
    // gather of the bytes' top bits (its halves combined take it four instructions).
    VECTOR_INLINE static bool all(const U& v) {
#ifdef __SSE2__
        return _mm_movemask_epi8(reinterpret_cast<__m128i>(v)) == 0xFFFF;
#else
        const u64x2 halves = reinterpret_cast<u64x2>(v);
        return (halves[0] & halves[1]) == ~uint64_t{0};
#endif
    }
    VECTOR_INLINE static void quotients(U& q, const U& a, const U& h);
};
#ifdef X86_AVX2_FORMS
struct Group32 {
    static constexpr int W = 32;
    typedef uint8_t U __attribute__((vector_size(32)));
    typedef int8_t S __attribute__((vector_size(32)));
    typedef uint32_t U32 __attribute__((vector_size(32)));
    typedef int32_t I32 __attribute__((vector_size(32)));
    typedef float F32 __attribute__((vector_size(32)));
    VECTOR_INLINE static u8x16 low(const U& v) {
        return __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    }
    VECTOR_INLINE static u8x16 high(const U& v) {
        return __builtin_shufflevector(v, v, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                       30, 31);
    }
    VECTOR_INLINE static u8x16 both(const U& v) { return low(v) < high(v) ? low(v) : high(v); }
    VECTOR_INLINE static u8x16 pair(const U& a, const U& b) {
        return Group16::pair(both(a), both(b));
    }
    VECTOR_INLINE static bool all(const U& v) { return Group16::all(low(v) & high(v)); }
    VECTOR_INLINE static void quotients(U& q, const U& a, const U& h);
};
#endif

// The lowest byte of a (in byte 0 of the result) and of b (in byte 8): the halves of
// each 64-bit lane folded onto each other by shifts, which every target does in one
// instruction (a byte shuffle takes SSE2 dozens).
template <typename G>
VECTOR_INLINE u8x16 lowest_bytes(const typename G::U& a, const typename G::U& b) {
    u8x16 m = G::pair(a, b);
    for (int shift = 32; shift >= 8; shift /= 2) {
        const u8x16 t = reinterpret_cast<u8x16>(reinterpret_cast<u64x2>(m) >> shift);
        m = m < t ? m : t;
    }
    return m;
}

// floor(a / h) for 0 <= a <= 255 and 1 <= h <= 255 in single precision, truncated: a / h
// is a whole number, which the division gives exactly, or lies at least 1 / h below the
// next one, far more than the division rounds by (half a unit in the last place, at
// most 2^-17 below 256).
// Each byte of the 32-bit lanes is taken in turn, so that no byte changes lanes.
template <typename V, typename U32, typename I32, typename F32>
VECTOR_INLINE void lane_quotients(V& q, const V& a, const V& h) {
    const U32 a32 = reinterpret_cast<U32>(a), h32 = reinterpret_cast<U32>(h);
    U32 out = {};
    for (int i = 0; i < 32; i += 8) {
        const F32 af = __builtin_convertvector(reinterpret_cast<I32>((a32 >> i) & 0xFF), F32);
        const F32 hf = __builtin_convertvector(reinterpret_cast<I32>((h32 >> i) & 0xFF), F32);
        out |= reinterpret_cast<U32>(__builtin_convertvector(af / hf, I32)) << i;
    }
    q = reinterpret_cast<V>(out);
}
VECTOR_INLINE void Group16::quotients(U& q, const U& a, const U& h) {
    lane_quotients<U, u32x4, i32x4, f32x4>(q, a, h);
}
#ifdef X86_AVX2_FORMS
VECTOR_INLINE void Group32::quotients(U& q, const U& a, const U& h) {
    lane_quotients<U, U32, I32, F32>(q, a, h);
}
#endif

// Two 32-column groups' rows side by side (or four of 16), so that each row goes to the
// planes as whole vectors.
constexpr int BLOCK_COLUMNS = 64;
typedef uint8_t BlockRow[BLOCK_COLUMNS];

// q * h for bytes whose products are below 256: 16-bit lanes multiplied, the even
// bytes' products in the low bytes, the odd bytes' in the high ones (GCC multiplies
// bytes by widening them, three times the work on SSE2).
template <typename G>
VECTOR_INLINE void small_product(typename G::U& p, const typename G::U& q, const typename G::U& h) {
    typedef typename G::U U;
    typedef uint16_t U16 __attribute__((vector_size(sizeof(U))));
    const U16 q16 = reinterpret_cast<U16>(q), h16 = reinterpret_cast<U16>(h);
    const U16 even = (q16 * h16) & 0xFF;
    const U16 odd = (q16 >> 8) * (h16 & 0xFF00);
    p = reinterpret_cast<U>(even | odd);
}

// A colour into the bytes of a row where inside is set. Where each pixel is painted at
// most once into a clear block (a closed frame), or-ing it in is enough, and the next
// strip's painting of the row waits less for this one's.
template <bool ONCE, typename U>
VECTOR_INLINE void paint_row(uint8_t* at, const U& colour, const U& inside) {
    U pixels;
    load_vector(pixels, at);
    store_vector(at, ONCE ? pixels | (colour & inside) : pixels ^ ((pixels ^ colour) & inside));
}

// One group's strip b painted into its rows (row-major): each column's colour stepped
// from row top on by the error accumulator, whole colour steps q and a remainder rem per
// row (e + rem reaching h carries one more step), and stored in the rows where the strip
// shows, top to shown - 1. Up to the last column's top some columns wait, holding their
// state; after it none does.
template <typename G, bool ONCE>
VECTOR_INLINE void paint_group_strip(uint8_t* tile, const typename G::U& top,
                                     const typename G::U& shown, const typename G::U& shows,
                                     const typename G::U& bottom, const typename G::U& from,
                                     const typename G::U& to, const typename G::U& q, int first,
                                     int past) {
    typedef typename G::U U;
    typedef typename G::S S;
    // (A column whose strip does not show divides by anything but 0.)
    const U height = bottom - top, h = height > 1 ? height : U{} + 1;
    const U down = reinterpret_cast<U>(to < from);
    const U change = (from > to ? from : to) - (from < to ? from : to);
    U product;
    small_product<G>(product, q, h);
    const U rem = change - product;
    const U steps = (q ^ down) - down;
    const U sign = down | 1;
    // Rows offset by 129 (0..200 as -127..73), so that the row before the top (offset by
    // 128) still compares: a column has begun once the row is past it. A column whose
    // strip does not show ends before every row.
    const S before_top = reinterpret_cast<S>(top + 128);
    const S end =
        reinterpret_cast<S>(((shown + 129) & shows) | (~shows & static_cast<uint8_t>(0x80)));
    const S t = reinterpret_cast<S>((h - rem) ^ 0x80);
    U colour = from;
    S e = reinterpret_cast<S>(U{} + 0x80); // 0, offset
    S y = reinterpret_cast<S>(U{} + static_cast<uint8_t>(first + 129));
    auto step_waiting = [&](int row) {
        const U begun = reinterpret_cast<U>(y > before_top);
        const U inside = begun & reinterpret_cast<U>(end > y);
        paint_row<ONCE>(tile + row * BLOCK_COLUMNS, colour, inside);
        const U carry = begun & ~reinterpret_cast<U>(t > e);
        e = reinterpret_cast<S>(reinterpret_cast<U>(e) + (rem & begun) - (h & carry));
        colour += (steps & begun) + (sign & carry);
        y += 1;
    };
    // Most strips span a few rows: four at a time, so that the loop's end is mostly
    // foreseen (rows past the strips' are left as they are).
    if (past - first <= 8) {
        for (int row = first; row < past; row += 4)
            for (int k = 0; k < 4; ++k)
                step_waiting(row + k);
        return;
    }
    // The lowest of the tops, found only for the few strips that span many rows.
    const int last_top = 255 - lowest_bytes<G>(~(top & shows), ~(top & shows))[0];
    int row = first;
    for (; row <= last_top; ++row)
        step_waiting(row);
    for (; row < past; ++row, y += 1) {
        const U inside = reinterpret_cast<U>(end > y);
        paint_row<ONCE>(tile + row * BLOCK_COLUMNS, colour, inside);
        const U carry = ~reinterpret_cast<U>(t > e);
        e = reinterpret_cast<S>(reinterpret_cast<U>(e) + rem - (h & carry));
        colour += steps + (sign & carry);
    }
}

struct SteppedStrip {
    int set, first, past;
};

constexpr int MAX_FRAME_SETS = FIELD_SIZE_MAX / 2 + 2; // as the filler keeps

// Which sets' strips show in each group of columns, in the order they are painted, and
// the row each set's strips show down to: found for the whole frame first, without a
// branch, so that the painting visits only the strips that show (about half of a far
// field's) instead of foreseeing, strip by strip, whether one does.
struct ShownStrips {
    uint8_t ends[MAX_FRAME_SETS][SCREEN_WIDTH];
    uint8_t sets[SCREEN_WIDTH / 16][MAX_FRAME_SETS];
    int count[SCREEN_WIDTH / 16];
};
static_assert(MAX_FRAME_SETS <= 256);

template <typename G>
VECTOR_INLINE void find_shown_strips(ShownStrips& shown, const uint8_t (*rows)[SCREEN_WIDTH],
                                     int count, bool closed) {
    typedef typename G::U U;
    constexpr int GROUPS = SCREEN_WIDTH / G::W;
    // Group by group, so that each row set is loaded once and the lowest row so far
    // stays in a register.
    for (int k = 0; k < GROUPS; ++k) {
        const int g = k * G::W;
        uint8_t* const sets = shown.sets[k];
        int shows = 0;
        if (closed) {
            // From the last call back, each strip shown down to the lowest row of the
            // calls after it.
            U end;
            load_vector(end, rows[count - 1] + g);
            for (int b = count - 1; b >= 1; --b) {
                U top;
                load_vector(top, rows[b - 1] + g);
                store_vector(shown.ends[b] + g, end);
                sets[shows] = static_cast<uint8_t>(b);
                // Some top is above the end where the lowest row moves up.
                const U lowest = top < end ? top : end;
                shows += !G::all(reinterpret_cast<U>(lowest == end));
                end = lowest;
            }
        } else {
            // In call order, whole.
            U top;
            load_vector(top, rows[0] + g);
            for (int b = 1; b < count; ++b) {
                U end;
                load_vector(end, rows[b] + g);
                store_vector(shown.ends[b] + g, end);
                sets[shows] = static_cast<uint8_t>(b);
                shows += !G::all(reinterpret_cast<U>((top < end ? top : end) == end));
                top = end;
            }
        }
        shown.count[k] = shows;
    }
}

// One group's strips that show, G::W columns from column g, into its place in the
// block's rows; gives the highest row painted or visited (SCREEN_HEIGHT for none).
template <typename G, bool CLOSED>
VECTOR_INLINE int paint_group(BlockRow* block, int g, const uint8_t (*rows)[SCREEN_WIDTH],
                              const uint8_t (*colours)[SCREEN_WIDTH], const ShownStrips& shown) {
    typedef typename G::U U;
    typedef typename G::S S;
    // The strips of more than one row, painted in a second pass: the divisions of
    // consecutive strips then overlap instead of each waiting for the last one's rows.
    // Painting them later changes nothing when the strips shown do not overlap.
    alignas(32) static uint8_t strip_steps[MAX_FRAME_SETS][G::W];
    static SteppedStrip stepped_strips[MAX_FRAME_SETS];
    uint8_t* const tile = &block[0][g % BLOCK_COLUMNS];
    auto paint_stepped = [&](int past_strip) {
        for (int i = 0; i < past_strip; ++i) {
            const SteppedStrip& strip = stepped_strips[i];
            const int b = strip.set;
            U top, end, bottom, from, to, q;
            load_vector(top, rows[b - 1] + g);
            load_vector(end, shown.ends[b] + g);
            load_vector(bottom, rows[b] + g);
            load_vector(from, colours[b - 1] + g);
            load_vector(to, colours[b] + g);
            load_vector(q, strip_steps[i]);
            const U shows = reinterpret_cast<U>(top < end);
            paint_group_strip<G, CLOSED>(tile, top, end, shows, bottom, from, to, q, strip.first,
                                         strip.past);
        }
    };
    int stepped = 0, highest = SCREEN_HEIGHT;
    const uint8_t* const sets = shown.sets[g / G::W];
    const int strips = shown.count[g / G::W];
    for (int n = 0; n < strips; ++n) {
        const int b = sets[n];
        U top, end, bottom, from, to;
        load_vector(top, rows[b - 1] + g);
        load_vector(end, shown.ends[b] + g);
        // (Columns whose strip is hidden: one comparison where the shown ones take two.)
        const U hidden = reinterpret_cast<U>(end <= top), shows = ~hidden;
        // The rows the strips show in: from the highest top to past the lowest end.
        const u8x16 bounds = lowest_bytes<G>(top | hidden, ~end | hidden);
        // (Byte 8 read as part of a 16-bit lane, which SSE2 takes out in one instruction.)
        const int first = bounds[0], past = 255 - (reinterpret_cast<u16x8>(bounds)[4] & 0xFF);
        highest = first < highest ? first : highest;
        load_vector(from, colours[b - 1] + g);
        // Strips that show one row each (most of a far field's) show their first colour.
        if (G::all(reinterpret_cast<U>(end - top == 1) | hidden)) {
            const S top_s = reinterpret_cast<S>(top ^ 0x80);
            S y = reinterpret_cast<S>(U{} + static_cast<uint8_t>(first ^ 0x80));
            // Four rows at a time, so that the loop's end is mostly foreseen: rows past
            // the strips' are left as they are.
            for (int row = first; row < past; row += 4)
                for (int k = 0; k < 4; ++k, y += 1) {
                    const U inside = reinterpret_cast<U>(top_s == y) & shows;
                    paint_row<CLOSED>(tile + (row + k) * BLOCK_COLUMNS, from, inside);
                }
            continue;
        }
        load_vector(bottom, rows[b] + g);
        load_vector(to, colours[b] + g);
        const U height = bottom - top, h = height > 1 ? height : U{} + 1;
        const U change = (from > to ? from : to) - (from < to ? from : to);
        U q;
        G::quotients(q, change, h);
        store_vector(strip_steps[stepped], q);
        stepped_strips[stepped++] = {b, first, past};
        if (!CLOSED) {
            paint_stepped(1);
            stepped = 0;
        }
    }
    paint_stepped(stepped);
    return highest;
}

template <typename G>
VECTOR_INLINE void paint_rows(const uint8_t (*rows)[SCREEN_WIDTH],
                              const uint8_t (*colours)[SCREEN_WIDTH], int count, bool closed,
                              uint8_t* const* planes) {
    // (With three spare rows for the last four-row step.) Kept clear between frames:
    // painting visits only the rows from the highest strip's first down, and those are
    // cleared again once they have gone to the planes, so that the rows no strip
    // reaches (the sky, often half of them) cost a clear store per plane and no more.
    alignas(32) static BlockRow block[SCREEN_HEIGHT + 3];
    alignas(32) static ShownStrips shown;
    if (count > MAX_FRAME_SETS)
        count = MAX_FRAME_SETS;
    find_shown_strips<G>(shown, rows, count, closed);
    uint8_t* const plane0 = planes[0];
    uint8_t* const plane1 = planes[1];
    uint8_t* const plane2 = planes[2];
    uint8_t* const plane3 = planes[3];
    static_assert(SCREEN_WIDTH % BLOCK_COLUMNS == 0 && BLOCK_COLUMNS % G::W == 0);
    for (int g0 = 0; g0 < SCREEN_WIDTH; g0 += BLOCK_COLUMNS) {
        int highest = SCREEN_HEIGHT;
        for (int g = g0; g < g0 + BLOCK_COLUMNS; g += G::W) {
            const int group_highest = closed
                                          ? paint_group<G, true>(block, g, rows, colours, shown)
                                          : paint_group<G, false>(block, g, rows, colours, shown);
            highest = group_highest < highest ? group_highest : highest;
        }
        for (int y = 0; y < highest; ++y) {
            const int at = y * ROW_BYTES + g0 / 4;
            store_vector(plane0 + at, u8x16{});
            store_vector(plane1 + at, u8x16{});
            store_vector(plane2 + at, u8x16{});
            store_vector(plane3 + at, u8x16{});
        }
        // Each row's 64 columns into the four planes, 16 bytes each: the even and odd
        // columns apart, and again, which is a pack on every target.
        for (int y = highest; y < SCREEN_HEIGHT; ++y) {
            u8x16 a[4];
            for (int i = 0; i < 4; ++i) {
                load_vector(a[i], block[y] + 16 * i);
                store_vector(block[y] + 16 * i, u8x16{});
            }
            const u8x16 even_low = even_bytes(a[0], a[1]), odd_low = odd_bytes(a[0], a[1]);
            const u8x16 even_high = even_bytes(a[2], a[3]), odd_high = odd_bytes(a[2], a[3]);
            const int at = y * ROW_BYTES + g0 / 4;
            store_vector(plane0 + at, even_bytes(even_low, even_high));
            store_vector(plane1 + at, even_bytes(odd_low, odd_high));
            store_vector(plane2 + at, odd_bytes(even_low, even_high));
            store_vector(plane3 + at, odd_bytes(odd_low, odd_high));
        }
    }
}

} // namespace

// Painted in groups as wide as the processor's vectors: 32 columns with AVX2, 16 in
// the baseline form and on other targets.
namespace by_processor {

PORTABLE_FORM void paint_frame_rows(const uint8_t (*rows)[SCREEN_WIDTH],
                                    const uint8_t (*colours)[SCREEN_WIDTH], int count, bool closed,
                                    uint8_t* const* planes) {
    paint_rows<Group16>(rows, colours, count, closed, planes);
}

#ifdef X86_AVX2_FORMS
AVX2_FORM void paint_frame_rows(const uint8_t (*rows)[SCREEN_WIDTH],
                                const uint8_t (*colours)[SCREEN_WIDTH], int count, bool closed,
                                uint8_t* const* planes) {
    paint_rows<Group32>(rows, colours, count, closed, planes);
}
#endif

} // namespace by_processor

void paint_frame_rows(const uint8_t (*rows)[SCREEN_WIDTH], const uint8_t (*colours)[SCREEN_WIDTH],
                      int count, bool closed, uint8_t* const* planes) {
    by_processor::paint_frame_rows(rows, colours, count, closed, planes);
}

void strip_quotients(const uint8_t* a, const uint8_t* h, uint8_t* q) {
    for (int i = 0; i < 32; i += 16) {
        u8x16 av, hv, qv;
        load_vector(av, a + i);
        load_vector(hv, h + i);
        Group16::quotients(qv, av, hv);
        store_vector(q + i, qv);
    }
}
