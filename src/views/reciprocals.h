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
