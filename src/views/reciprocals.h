// ceil(2^32 / n), the fixed-point reciprocals that turn the views' exact divisions by
// a span width or a strip height into multiplications.
#pragma once

#include <cstdint>

constexpr int RECIPROCAL_COUNT = 1024;

struct Reciprocals {
    uint64_t of[RECIPROCAL_COUNT]; // of[0] is 0
    constexpr Reciprocals() : of() {
        for (uint64_t n = 1; n < RECIPROCAL_COUNT; ++n)
            of[n] = ((uint64_t{1} << 32) + n - 1) / n;
    }
};
inline constexpr Reciprocals RECIPROCALS;

// floor(j |d| / w) with the sign of d, for 0 <= j < w <= SHORT_SPAN and -255 <= d <=
// 255, as byte j of a word (0 past w), at of[w * 512 + SHORT_STEP_ZERO + d], so that a
// vector finds a span's row in three steps; a falling span's word is the negation of a
// rising one's. Added to eight copies of a
// first value v, the word gives v + or - those steps in every byte without a carry or
// borrow between bytes, as long as each result lies in 0..255: the bytes of a short
// span between two such values.
constexpr int SHORT_SPAN = 8;
constexpr int SHORT_STEP_ZERO = 256;
struct ShortSteps {
    uint64_t of[(SHORT_SPAN + 1) * 512];
    constexpr ShortSteps() : of() {
        for (uint64_t w = 1; w <= SHORT_SPAN; ++w)
            for (uint64_t d = 0; d < 256; ++d) {
                uint64_t steps = 0;
                for (uint64_t j = 0; j < w; ++j)
                    steps |= (j * d / w) << (8 * j);
                of[w * 512 + SHORT_STEP_ZERO + d] = steps;
                of[w * 512 + SHORT_STEP_ZERO - d] = -steps;
            }
    }
};
inline constexpr ShortSteps SHORT_STEPS;
