// Headings in tenths of a degree and their 16.16 cosines and sines.
#pragma once

#include <cstdint>

using Heading = int32_t;
constexpr int32_t ANGLE_STEPS = 3600;
constexpr int32_t QUARTER_STEPS = 900;
constexpr int32_t FIXED_ONE = 65536;

using SinCosTable = int32_t[QUARTER_STEPS + 1];
extern const SinCosTable sin_cos_table; // entry i: cosine of i tenths of a degree

void angle_sin_cos(Heading angle, int32_t* cosine, int32_t* sine);
