// Strips as runs of adjacent bytes, then one transposing copy into the planes.
#include "views/strip_canvas.h"

#include "display/planar_screen.h"
#include "platform/platform.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define CORVANTA_CANVAS_X86 1
#endif

namespace {

// ceil(2^32 / h).
struct Reciprocals {
    uint64_t of[SCREEN_HEIGHT + 1];
    constexpr Reciprocals() : of() {
        for (uint64_t h = 1; h <= SCREEN_HEIGHT; ++h)
            of[h] = ((uint64_t{1} << 32) + h - 1) / h;
    }
};
constexpr Reciprocals RECIPROCALS;

// A tall strip's colour rate in 16.16: at least 2^16 |d| / h and less than 1.004 above
// it, so r times it errs by under 1.004 r / 2^16, which stays below the 1 / h that
// separates r |d| / h from the next whole number for every r < h <= 200.
inline uint32_t tall_rate(uint32_t ad, uint32_t h) {
    return static_cast<uint32_t>((ad * RECIPROCALS.of[h] + 0xFFFF) >> 16);
}

// Strips of up to 16 rows: lane r holds r * ceil(2^16 / h), below 2^16 for r < h, and
// the high half of |d| times it is floor(r |d| / h) exactly, as r |d| h < 2^16.
// Lanes at or past h only ever paint bytes that are painted again later.
constexpr int SHORT_ROWS = 16;
struct alignas(32) ShortRamps {
    uint16_t lane[SHORT_ROWS + 1][SHORT_ROWS];
    constexpr ShortRamps() : lane() {
        for (uint32_t h = 1; h <= SHORT_ROWS; ++h) {
            const uint32_t rate = h == 1 ? 0xFFFF : (65536 + h - 1) / h;
            for (uint32_t r = 0; r < SHORT_ROWS; ++r)
                lane[h][r] = static_cast<uint16_t>(r * rate);
        }
    }
};
constexpr ShortRamps SHORT_RAMPS;

void paint_portable(uint8_t* column, int length, int h, int k, int d) {
    const int ad = d < 0 ? -d : d;
    for (int r = 0; r < length; ++r) {
        const int steps = r * ad / h;
        column[r] = static_cast<uint8_t>(d < 0 ? k - steps : k + steps);
    }
}

void copy_portable(const StripCanvas& canvas) {
    for (int plane = 0; plane < 4; ++plane) {
        select_plane(plane);
        uint8_t* const page = window_selected_plane() + screen_pages.back_page;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int i = 0; i < ROW_BYTES; ++i)
                page[y * ROW_BYTES + i] = canvas.bytes[plane][i][y];
    }
}

#ifdef CORVANTA_CANVAS_X86
const bool has_avx2 = __builtin_cpu_supports("avx2");
bool vectors = true;

// Where screen column x starts in the canvas.
struct ColumnOffsets {
    uint32_t of[SCREEN_WIDTH];
    constexpr ColumnOffsets() : of() {
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            of[x] = static_cast<uint32_t>(((x & 3) * ROW_BYTES + (x >> 2)) * CANVAS_STRIDE);
    }
};
constexpr ColumnOffsets COLUMN_OFFSETS;

__attribute__((target("avx2"), always_inline)) inline void paint_avx2(uint8_t* column, int length,
                                                                      int h, int k, int d) {
    const __m256i dv = _mm256_set1_epi16(static_cast<int16_t>(d));
    if (h <= SHORT_ROWS) [[likely]] {
        const __m256i ramp =
            _mm256_load_si256(reinterpret_cast<const __m256i*>(SHORT_RAMPS.lane[h]));
        __m256i v = _mm256_mulhi_epu16(_mm256_abs_epi16(dv), ramp);
        v = _mm256_add_epi16(_mm256_sign_epi16(v, dv), _mm256_set1_epi16(static_cast<int16_t>(k)));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(column),
            _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
        return;
    }
    const uint32_t rate =
        tall_rate(static_cast<uint32_t>(d < 0 ? -d : d), static_cast<uint32_t>(h));
    const __m256i rates = _mm256_set1_epi32(static_cast<int32_t>(rate));
    __m256i low = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), rates);
    __m256i high = _mm256_mullo_epi32(_mm256_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15), rates);
    const __m256i step = _mm256_set1_epi32(static_cast<int32_t>(rate * 16));
    const __m256i sign = _mm256_set1_epi32(d);
    const __m256i base = _mm256_set1_epi32(k);
    for (int r = 0; r < length; r += 16) {
        const __m256i a =
            _mm256_add_epi32(_mm256_sign_epi32(_mm256_srli_epi32(low, 16), sign), base);
        const __m256i b =
            _mm256_add_epi32(_mm256_sign_epi32(_mm256_srli_epi32(high, 16), sign), base);
        // packus interleaves the halves: rows 0-3, 8-11 | 4-7, 12-15; put them in order.
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(column + r),
            _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
        low = _mm256_add_epi32(low, step);
        high = _mm256_add_epi32(high, step);
    }
}

// k + sign(d) floor(n / h), with the multiplier for h.
__attribute__((target("avx2"), always_inline)) inline __m256i
stepped_avx2(__m256i n, __m256i multiplier, __m256i d, __m256i k) {
    return _mm256_add_epi16(_mm256_sign_epi16(_mm256_mulhi_epu16(n, multiplier), d), k);
}

// Strips of up to four rows, sixteen columns at a time: their four bytes, k and then
// k stepped by floor(r |d| / h) for r = 1, 2, 3, as one word per column (bytes past a
// strip's end are spare). floor(n / h) for h = 2, 3, 4 and n <= 765 is the high half
// of n times 32768, 21846 or 16384, looked up per column by h.
__attribute__((target("avx2"), always_inline)) inline void
short_words_avx2(const uint8_t* top, const uint8_t* bottom, const uint8_t* from, const uint8_t* to,
                 uint32_t* words) {
    const __m256i k = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    const __m256i d = _mm256_sub_epi16(
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(to))), k);
    const __m256i h = _mm256_sub_epi16(
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom))),
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top))));
    // Word h of the table is the multiplier; its two bytes are found at 2h and 2h + 1.
    const __m256i table = _mm256_setr_epi16(0, -1, -32768, 21846, 16384, 0, 0, 0, 0, -1, -32768,
                                            21846, 16384, 0, 0, 0);
    const __m256i picks = _mm256_add_epi16(_mm256_mullo_epi16(h, _mm256_set1_epi16(0x0202)),
                                           _mm256_set1_epi16(0x0100));
    const __m256i multiplier = _mm256_shuffle_epi8(table, picks);
    const __m256i ad = _mm256_abs_epi16(d);
    const __m256i ad2 = _mm256_add_epi16(ad, ad);
    const __m256i byte = _mm256_set1_epi16(0xFF);
    const __m256i low =
        _mm256_or_si256(k, _mm256_slli_epi16(stepped_avx2(ad, multiplier, d, k), 8));
    const __m256i high = _mm256_or_si256(
        _mm256_and_si256(stepped_avx2(ad2, multiplier, d, k), byte),
        _mm256_slli_epi16(stepped_avx2(_mm256_add_epi16(ad2, ad), multiplier, d, k), 8));
    // unpack pairs columns 0-3 and 8-11 (low), 4-7 and 12-15 (high) within the halves.
    const __m256i first = _mm256_unpacklo_epi16(low, high),
                  second = _mm256_unpackhi_epi16(low, high);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words),
                        _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + 8),
                        _mm256_permute2x128_si256(first, second, 0x31));
}

// Of 32 columns: those with a strip to paint (top < end, i.e. the larger of the two is
// not the top), and of those the ones whose strip is at most four rows high.
struct StripBits {
    uint32_t visible, short_strip;
};
__attribute__((target("avx2"), always_inline)) inline StripBits
strip_bits_avx2(const uint8_t* top, const uint8_t* end, const uint8_t* bottom) {
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top));
    const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(end));
    const __m256i h =
        _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom)), t);
    const __m256i four = _mm256_set1_epi8(4);
    const uint32_t hidden =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(t, e), t)));
    const uint32_t short_height = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(h, four), four)));
    return {~hidden, ~hidden & short_height};
}

// A call's strips: the short ones as one word store each from words made for all
// columns at once, the others one by one.
__attribute__((target("avx2"))) void paint_strips_avx2(StripCanvas& canvas, const uint8_t* top,
                                                       const uint8_t* end, const uint8_t* bottom,
                                                       const uint8_t* from, const uint8_t* to) {
    uint8_t* const base = &canvas.bytes[0][0][0];
    alignas(32) uint32_t words[SCREEN_WIDTH];
    for (int g = 0; g < SCREEN_WIDTH; g += 16)
        short_words_avx2(top + g, bottom + g, from + g, to + g, words + g);
    for (int g = 0; g < SCREEN_WIDTH; g += 64) {
        StripBits bits[2] = {strip_bits_avx2(top + g, end + g, bottom + g), {0, 0}};
        if (g + 32 < SCREEN_WIDTH)
            bits[1] = strip_bits_avx2(top + g + 32, end + g + 32, bottom + g + 32);
        const uint64_t short_strips = bits[0].short_strip | uint64_t{bits[1].short_strip} << 32;
        const uint64_t others = (bits[0].visible | uint64_t{bits[1].visible} << 32) & ~short_strips;
        for (uint64_t b = short_strips; b != 0; b &= b - 1) {
            const int x = g + __builtin_ctzll(b);
            std::memcpy(base + COLUMN_OFFSETS.of[x] + top[x], &words[x], 4);
        }
        for (uint64_t b = others; b != 0; b &= b - 1) {
            const int x = g + __builtin_ctzll(b);
            const int y0 = top[x];
            paint_avx2(base + COLUMN_OFFSETS.of[x] + y0, end[x] - y0, bottom[x] - y0, from[x],
                       static_cast<int>(to[x]) - static_cast<int>(from[x]));
        }
    }
}

// Sixteen canvas columns of sixteen rows each become sixteen page rows of sixteen
// bytes. Interleaving row j with row j + 8 four times over rotates each byte's
// (row, column) bit pattern by four places, which is the transpose.
void copy_sse2(const StripCanvas& canvas) {
    for (int plane = 0; plane < 4; ++plane) {
        select_plane(plane);
        uint8_t* const page = window_selected_plane() + screen_pages.back_page;
        for (int i0 = 0; i0 < ROW_BYTES; i0 += 16)
            for (int y0 = 0; y0 < SCREEN_HEIGHT; y0 += 16) {
                __m128i a[16], b[16];
                for (int j = 0; j < 16; ++j)
                    a[j] = _mm_load_si128(
                        reinterpret_cast<const __m128i*>(&canvas.bytes[plane][i0 + j][y0]));
                for (int round = 0; round < 4; ++round) {
                    for (int j = 0; j < 8; ++j) {
                        b[2 * j] = _mm_unpacklo_epi8(a[j], a[j + 8]);
                        b[2 * j + 1] = _mm_unpackhi_epi8(a[j], a[j + 8]);
                    }
                    std::memcpy(a, b, sizeof a);
                }
                const int rows = SCREEN_HEIGHT - y0 < 16 ? SCREEN_HEIGHT - y0 : 16;
                for (int r = 0; r < rows; ++r)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(page + (y0 + r) * ROW_BYTES + i0),
                                     a[r]);
            }
    }
}
#endif

} // namespace

void clear_canvas(StripCanvas& canvas) {
    std::memset(canvas.bytes, 0, sizeof canvas.bytes);
}

void paint_canvas_strips(StripCanvas& canvas, const uint8_t* top, const uint8_t* end,
                         const uint8_t* bottom, const uint8_t* from, const uint8_t* to) {
#ifdef CORVANTA_CANVAS_X86
    if (has_avx2 && vectors) {
        paint_strips_avx2(canvas, top, end, bottom, from, to);
        return;
    }
#endif
    for (int x = 0; x < SCREEN_WIDTH; ++x)
        if (top[x] < end[x])
            paint_portable(&canvas.bytes[x & 3][x >> 2][top[x]], end[x] - top[x],
                           bottom[x] - top[x], from[x],
                           static_cast<int>(to[x]) - static_cast<int>(from[x]));
}

void paint_canvas_strip_exactly(StripCanvas& canvas, int x, int y0, int h, uint8_t k, uint8_t c1) {
    paint_portable(&canvas.bytes[x & 3][x >> 2][y0], h, h, k,
                   static_cast<int>(c1) - static_cast<int>(k));
}

void copy_canvas_to_back_page(const StripCanvas& canvas) {
#ifdef CORVANTA_CANVAS_X86
    if (vectors) {
        copy_sse2(canvas);
        return;
    }
#endif
    copy_portable(canvas);
}

void set_canvas_vector_path(bool enabled) {
#ifdef CORVANTA_CANVAS_X86
    vectors = enabled;
#else
    (void)enabled;
#endif
}

uint32_t canvas_tall_steps(uint32_t r, uint32_t ad, uint32_t h) {
    return (r * tall_rate(ad, h)) >> 16;
}

uint32_t canvas_short_steps(uint32_t r, uint32_t ad, uint32_t h) {
    return (ad * SHORT_RAMPS.lane[h][r]) >> 16;
}
