// Paints, column by column, the strip between the previous band's line and this one's.
#include "views/column_filler.h"

#include "display/planar_screen.h"
#include "platform/platform.h"
#include "views/view_state.h"

#include <cstddef>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define CORVANTA_FILLER_AVX2 1
#endif

namespace {

// RECIPROCALS[h] = ceil(2^32 / h). For every strip, r * |d| < 2^16, and then
// (r * |d| * RECIPROCALS[h]) >> 32 equals floor(r * |d| / h) exactly: the rounding up
// adds less than 2^-16, while the true quotient's fraction is at most (h - 1) / h.
struct Reciprocals {
    uint64_t of[SCREEN_HEIGHT + 1];
    constexpr Reciprocals() : of() {
        for (int h = 1; h <= SCREEN_HEIGHT; ++h)
            of[h] = ((uint64_t{1} << 32) + h - 1) / h;
    }
};
constexpr Reciprocals RECIPROCALS;

// Stores that fall past a strip's last row land here instead of in the page, so that
// short strips take one pass of a fixed shape with no data-dependent exit.
uint8_t spill_byte;

constexpr int CHUNK_ROWS = 4;

// Strips are sorted by height into classes, each painted by a loop of one fixed
// shape: most strips are one to four rows high, and a loop whose length follows the
// height would guess wrong at nearly every column.
enum StripClass { ONE_ROW, TWO_ROWS, UP_TO_FOUR_ROWS, UP_TO_EIGHT_ROWS, TALL, STRIP_CLASSES };

// For each plane and class, one bit per byte column i (0..79): bits 0..63 in word 0,
// 64..79 in word 1.
struct StripMasks {
    uint64_t bits[4][STRIP_CLASSES][2];
};

// Strip heights, plane by plane, saturated to -128..127 (which keeps every class
// apart); 16 spare bytes per plane read as "no strip".
constexpr int HEIGHT_ROW = 96;
struct alignas(32) StripHeights {
    int8_t of[4][HEIGHT_ROW];
};

inline int32_t clamped_row(int32_t y) {
    return y < 0 ? 0 : (y > SCREEN_HEIGHT ? SCREEN_HEIGHT : y);
}

// The previous row is in range already (rows are clamped before they are copied
// in); clamped again only so a hand-made buffer cannot reach past the page.
inline int32_t strip_top(int32_t prev_y) {
    return prev_y < 0 ? 0 : prev_y;
}

void masks_from_heights(const StripHeights& heights, StripMasks& masks) {
    for (int plane = 0; plane < 4; ++plane) {
        uint64_t bits[STRIP_CLASSES][2] = {};
        for (int i = 0; i < ROW_BYTES; ++i) {
            const int h = heights.of[plane][i];
            const int word = i >> 6;
            const uint64_t bit = uint64_t{1} << (i & 63);
            bits[ONE_ROW][word] |= h == 1 ? bit : 0;
            bits[TWO_ROWS][word] |= h == 2 ? bit : 0;
            bits[UP_TO_FOUR_ROWS][word] |= h == 3 || h == 4 ? bit : 0;
            bits[UP_TO_EIGHT_ROWS][word] |= h > 4 && h <= 8 ? bit : 0;
            bits[TALL][word] |= h > 8 ? bit : 0;
        }
        std::memcpy(masks.bits[plane], bits, sizeof bits);
    }
}

// Clamps the current rows and sorts every column's strip into its class.
void classify_portable(ColumnEntry* columns, const ColumnEntry* prev, StripMasks& masks) {
    StripHeights heights;
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
        const int32_t y1 = clamped_row(columns[x].y);
        columns[x].y = y1;
        const int32_t h = y1 - strip_top(prev[x].y);
        heights.of[x & 3][x >> 2] = static_cast<int8_t>(h < -128 ? -128 : (h > 127 ? 127 : h));
    }
    masks_from_heights(heights, masks);
}

#ifdef CORVANTA_FILLER_AVX2
// The same, sixteen columns at a time. An entry is 8 bytes, its row the low half;
// the other half (colour and padding) goes through the arithmetic unused and is
// stored back as it was.
__attribute__((target("avx2"))) void classify_avx2(ColumnEntry* columns,
                                                   const ColumnEntry* prev,
                                                   StripMasks& masks) {
    static_assert(sizeof(ColumnEntry) == 8 && offsetof(ColumnEntry, y) == 0);
    StripHeights heights;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i bottom = _mm256_set1_epi32(SCREEN_HEIGHT);
    // Within each 128-bit half of the packed heights, byte 4j + 2e holds column
    // 4j + e (e = 0, 1) of that half's planes; gather each plane's four bytes.
    const __m256i by_plane = _mm256_setr_epi8(0, 4, 8, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15,
                                              0, 4, 8, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    for (int g = 0; g < SCREEN_WIDTH / 16; ++g) {
        __m256i h[4];
        for (int j = 0; j < 4; ++j) {
            __m256i* const cur = reinterpret_cast<__m256i*>(columns + 16 * g + 4 * j);
            const __m256i c = _mm256_loadu_si256(cur);
            const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev + 16 * g + 4 * j));
            const __m256i clamped =
                _mm256_blend_epi32(c, _mm256_min_epi32(_mm256_max_epi32(c, zero), bottom), 0x55);
            _mm256_storeu_si256(cur, clamped);
            h[j] = _mm256_sub_epi32(clamped, _mm256_max_epi32(p, zero));
        }
        const __m256i packed = _mm256_shuffle_epi8(
            _mm256_packs_epi16(_mm256_packs_epi32(h[0], h[1]), _mm256_packs_epi32(h[2], h[3])),
            by_plane);
        const uint32_t low = static_cast<uint32_t>(_mm256_extract_epi64(packed, 0));
        const uint32_t high = static_cast<uint32_t>(_mm256_extract_epi64(packed, 2));
        const uint32_t low_odd = static_cast<uint32_t>(_mm256_extract_epi64(packed, 0) >> 32);
        const uint32_t high_odd = static_cast<uint32_t>(_mm256_extract_epi64(packed, 2) >> 32);
        std::memcpy(&heights.of[0][4 * g], &low, 4);
        std::memcpy(&heights.of[1][4 * g], &low_odd, 4);
        std::memcpy(&heights.of[2][4 * g], &high, 4);
        std::memcpy(&heights.of[3][4 * g], &high_odd, 4);
    }

    const __m256i one = _mm256_set1_epi8(1), two = _mm256_set1_epi8(2), four = _mm256_set1_epi8(4),
                  five = _mm256_set1_epi8(5), eight = _mm256_set1_epi8(8);
    for (int plane = 0; plane < 4; ++plane) {
        std::memset(&heights.of[plane][ROW_BYTES], 0, HEIGHT_ROW - ROW_BYTES);
        uint32_t bits[STRIP_CLASSES][3];
        for (int k = 0; k < 3; ++k) {
            const __m256i v =
                _mm256_load_si256(reinterpret_cast<const __m256i*>(&heights.of[plane][32 * k]));
            const __m256i above_two = _mm256_cmpgt_epi8(v, two);
            const __m256i above_four = _mm256_cmpgt_epi8(v, four);
            bits[ONE_ROW][k] = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, one)));
            bits[TWO_ROWS][k] = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, two)));
            bits[UP_TO_FOUR_ROWS][k] = static_cast<uint32_t>(
                _mm256_movemask_epi8(_mm256_and_si256(above_two, _mm256_cmpgt_epi8(five, v))));
            const __m256i above_eight = _mm256_cmpgt_epi8(v, eight);
            bits[UP_TO_EIGHT_ROWS][k] = static_cast<uint32_t>(
                _mm256_movemask_epi8(_mm256_andnot_si256(above_eight, above_four)));
            bits[TALL][k] = static_cast<uint32_t>(_mm256_movemask_epi8(above_eight));
        }
        for (int c = 0; c < STRIP_CLASSES; ++c) {
            masks.bits[plane][c][0] = bits[c][0] | uint64_t{bits[c][1]} << 32;
            masks.bits[plane][c][1] = bits[c][2];
        }
    }
}
#endif

// Whether the vector path may run; it runs only where the processor has it.
bool vector_path_enabled = true;

void classify(ColumnEntry* columns, const ColumnEntry* prev, StripMasks& masks) {
#ifdef CORVANTA_FILLER_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && vector_path_enabled) {
        classify_avx2(columns, prev, masks);
        return;
    }
#endif
    classify_portable(columns, prev, masks);
}

// Row r of a strip of h rows takes floor(r * |d| / h) colour steps, which is what
// the error accumulator of the stepping rule gives. The colour is carried as a signed
// 32.32 sum: k + r * |d| / h when rising, and k - r * |d| / h plus just under one when
// falling, whose whole part is then k - floor(r * |d| / h). Whole chunks of rows go
// without a test per row; the last few rows spill their surplus.
// A short strip's first byte and its colour after r rows: floor(r * |d| / h) steps
// from the previous colour, by the exact fixed-point rate of RECIPROCALS.
struct StripRamp {
    uint8_t* byte;
    int32_t h;
    int32_t k;
    uint32_t negative;
    uint64_t rate;
    uint8_t at(int r) const {
        const uint32_t whole = static_cast<uint32_t>((static_cast<uint64_t>(r) * rate) >> 32);
        return static_cast<uint8_t>(k + ((whole ^ negative) - negative));
    }
};

inline StripRamp strip_ramp(uint8_t* base, const ColumnEntry& prev, const ColumnEntry& cur, int i) {
    const int32_t y0 = strip_top(prev.y);
    StripRamp s;
    s.byte = base + y0 * ROW_BYTES + i;
    s.h = cur.y - y0;
    s.k = prev.colour;
    const int32_t d = cur.colour - s.k;
    s.negative = d < 0 ? 0xFFFFFFFFu : 0u;
    s.rate = static_cast<uint64_t>(d < 0 ? -d : d) * RECIPROCALS.of[s.h];
    return s;
}

inline void paint_tall_strip(uint8_t* byte, int32_t h, uint8_t k, uint8_t c1) {
    const int32_t d = static_cast<int32_t>(c1) - static_cast<int32_t>(k);
    const int64_t rate = static_cast<int64_t>(d < 0 ? -d : d) * static_cast<int64_t>(RECIPROCALS.of[h]);
    const int64_t step = d < 0 ? -rate : rate;
    int64_t acc = (static_cast<int64_t>(k) << 32) + (d < 0 ? 0xFFFFFFFF : 0);
    int32_t r = 0;
    for (; r + CHUNK_ROWS <= h; r += CHUNK_ROWS) {
        for (int u = 0; u < CHUNK_ROWS; ++u) {
            byte[u * ROW_BYTES] = static_cast<uint8_t>(acc >> 32);
            acc += step;
        }
        byte += CHUNK_ROWS * ROW_BYTES;
    }
    for (int u = 0; u < CHUNK_ROWS - 1; ++u) {
        *(r + u < h ? byte + u * ROW_BYTES : &spill_byte) = static_cast<uint8_t>(acc >> 32);
        acc += step;
    }
}

// Visits the byte columns whose bit is set, lowest first.
template <typename Paint> inline void for_each_strip(const uint64_t (&words)[2], Paint paint) {
    for (int word = 0; word < 2; ++word)
        for (uint64_t bits = words[word]; bits != 0; bits &= bits - 1)
            paint(64 * word + __builtin_ctzll(bits));
}

} // namespace

void set_column_filler_vector_path(bool enabled) {
    vector_path_enabled = enabled;
}

void fill_column_spans() {
    ColumnEntry* const columns = view.columns;
    const ColumnEntry* const prev = view.prev_columns;

    StripMasks masks;
    classify(columns, prev, masks);

    for (int plane = 0; plane < 4; ++plane) {
        select_plane(plane);
        // The back page lies wholly inside the 64 KB window, so a plain pointer
        // into the plane reaches every byte of it without wrapping.
        uint8_t* const base = window_selected_plane() + screen_pages.back_page;
        const ColumnEntry* const p = prev + plane;
        const ColumnEntry* const c = columns + plane;

        for_each_strip(masks.bits[plane][ONE_ROW], [&](int i) {
            base[strip_top(p[4 * i].y) * ROW_BYTES + i] = p[4 * i].colour;
        });
        // Two rows: the second takes floor(|d| / 2) steps, i.e. d / 2 truncated.
        for_each_strip(masks.bits[plane][TWO_ROWS], [&](int i) {
            uint8_t* const byte = base + strip_top(p[4 * i].y) * ROW_BYTES + i;
            const int32_t k = p[4 * i].colour;
            byte[0] = static_cast<uint8_t>(k);
            byte[ROW_BYTES] = static_cast<uint8_t>(k + (c[4 * i].colour - k) / 2);
        });
        for_each_strip(masks.bits[plane][UP_TO_FOUR_ROWS], [&](int i) {
            const StripRamp s = strip_ramp(base, p[4 * i], c[4 * i], i);
            s.byte[0] = s.at(0);
            s.byte[ROW_BYTES] = s.at(1);
            s.byte[2 * ROW_BYTES] = s.at(2);
            *(s.h == 4 ? s.byte + 3 * ROW_BYTES : &spill_byte) = s.at(3);
        });
        // Five to eight rows: one loop shape, the last three rows spilling past the strip.
        for_each_strip(masks.bits[plane][UP_TO_EIGHT_ROWS], [&](int i) {
            const StripRamp s = strip_ramp(base, p[4 * i], c[4 * i], i);
            for (int r = 0; r < 5; ++r)
                s.byte[r * ROW_BYTES] = s.at(r);
            for (int r = 5; r < 8; ++r)
                *(r < s.h ? s.byte + r * ROW_BYTES : &spill_byte) = s.at(r);
        });
        for_each_strip(masks.bits[plane][TALL], [&](int i) {
            const int32_t y0 = strip_top(p[4 * i].y);
            paint_tall_strip(base + y0 * ROW_BYTES + i, c[4 * i].y - y0, p[4 * i].colour,
                             c[4 * i].colour);
        });
    }
    std::memcpy(view.prev_columns, view.columns, sizeof view.columns);
}
