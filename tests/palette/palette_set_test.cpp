// The six built-in palettes: stored values, every entry against the formula
// table, and writing only when the selection changes.
#include "palette/palette_set.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

// The expected values must round exactly as the palettes do: no fused multiply-add.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace {

// A copy of the whole DAC: 256 entries of three bytes each, so the buffer must hold 768.
std::vector<uint8_t> dac() {
    std::vector<uint8_t> d(768);
    vga_dac_contents(d.data());
    return d;
}

// The channels are ints, so a failure prints them as numbers and not as characters; the defaulted
// comparison is what EXPECT_EQ uses.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Entry k starts at byte 3k, so entry 254 is read from bytes 762 to 764. The index is not checked:
// k must lie in 0 to 255.
Rgb entry(const std::vector<uint8_t>& d, int k) {
    const size_t i = 3 * static_cast<size_t>(k);
    return {d[i], d[i + 1], d[i + 2]};
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Rgb.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// One channel of one band, as the formula table states it.
struct Channel {
    enum Kind { CONSTANT, SINE, EIGHTHS, SQUARE } kind;
    double amplitude = 0; // SINE: amplitude; SQUARE: divisor
    // Multiplying and dividing are kept apart because a division by 219 and a product with its
    // rounded reciprocal can differ in the last bit, which may move a truncated result by one.
    char op = '*';        // SINE: (i * pi) op factor
    double factor = 0;
    int offset = 0; // SINE, SQUARE: added; CONSTANT: the value
};

Channel k(int value) {
    return {Channel::CONSTANT, 0, '*', 0, value};
}
Channel s(double amplitude, char op, double factor, int offset) {
    return {Channel::SINE, amplitude, op, factor, offset};
}
Channel sq(int divisor, int offset) {
    return {Channel::SQUARE, static_cast<double>(divisor), '*', 0, offset};
}
const Channel EIGHTHS{Channel::EIGHTHS};

// The last entry is inclusive, and i is counted from i_first within the band, not from the entry
// number.
struct Band {
    int first, last, i_first; // entries first..last, running number from i_first
    Channel red, green, blue;
};

// 1/128 and 1/32 are exact in binary, but 1/160 is not, so it has to stay a rounded factor and not
// become a division by 160.
constexpr double D128 = 0.0078125, D32 = 0.03125, T160 = 0.00625;

// Indexed by selection. The bands of a palette must cover entries 0 to 254 without a gap; entry
// 255 is left to formula_palette. In the fifth palette entry 64 has i 63 again, so it repeats
// entry 63: 63 * 63 / 80 + 13 = 62 in red.
const std::vector<Band> FORMULAS[PALETTE_COUNT] = {
    {{0, 0, 0, k(6), k(6), k(16)},
     {1, 63, 1, s(31, '/', 146, 31), s(31, '/', 219, 31), s(31, '/', 8, 31)},
     {64, 254, 1, s(31, '*', D128, 10), s(31, '*', D128, 0), s(31, '*', T160, 31)}},
    {{0, 0, 0, k(8), k(8), k(16)},
     {1, 63, 1, s(31, '*', D128, 31), s(31, '/', 64, 31), s(31, '*', D32, 31)},
     {64, 254, 1, s(31, '*', D128, 0), s(31, '*', D128, 0), s(31, '*', T160, 31)}},
    {{0, 0, 0, k(0), k(0), k(0)},
     {1, 63, 1, s(31, '*', D32, 0), EIGHTHS, k(0)},
     {64, 254, 1, s(30, '*', T160, 0), s(10, '*', D128, 0), s(10, '*', D128, 0)}},
    {{0, 0, 0, k(8), k(0), k(0)},
     {1, 63, 1, s(31, '*', D128, 10), s(31, '*', D128, -20), k(0)},
     {64, 254, 1, s(10, '*', D128, 0), s(32, '*', T160, 10), s(16, '*', D128, 0)}},
    {{0, 0, 0, k(63), k(52), k(50)},
     {1, 63, 1, sq(80, 13), sq(92, 8), sq(96, 6)},
     {64, 64, 63, sq(80, 13), sq(92, 8), sq(96, 6)},
     {65, 254, 1, s(24, '*', D128, 0), s(24, '*', D128, 0), s(31, '*', T160, 14)}},
    {{0, 0, 0, k(56), k(58), k(63)},
     {1, 63, 1, s(31, '*', D128, 22), s(31, '*', D128, 26), s(31, '*', T160, 34)},
     {64, 64, 0, k(50), k(54), k(60)},
     {65, 254, 1, s(31, '*', D128, 0), s(31, '*', D128, 10), s(31, '*', T160, 31)}},
};

// The whole integer result before the DAC keeps its low 6 bits.
long long formula_value(const Channel& c, int i) {
    switch (c.kind) {
    case Channel::CONSTANT:
        return c.offset;
    case Channel::EIGHTHS:
        return i / 8;
    case Channel::SQUARE:
        // Integer arithmetic, with the product taken before the division: i = 33 with divisor 80
        // and offset 13 gives 1089 / 80 = 13, plus 13 is 26.
        return i * i / static_cast<int>(c.amplitude) + c.offset;
    case Channel::SINE:
        break;
    }
    // The product with pi is rounded first and the factor applied to it afterwards; another
    // grouping could round differently.
    const double angle = static_cast<double>(i) * 3.141592653589793;
    const double x = c.op == '*' ? angle * c.factor : angle / c.factor;
    const double scaled = c.amplitude * std::sin(x);
    // The offset is added before the cut toward zero, which matters for negative sums. For i = 1,
    // 31 sin(pi / 128) - 20 is about -19.24 and gives -19; cutting the sine term first would give
    // -20.
    return static_cast<long long>(std::trunc(scaled + static_cast<double>(c.offset)));
}

// The 768 integer results of a palette, entry 255 included.
std::vector<long long> formula_palette(int selection) {
    // No formula in the table comes near -1000, so a value still at -1000 marks an entry that no
    // band covers.
    std::vector<long long> v(768, -1000);
    for (const Band& band : FORMULAS[selection])
        for (int e = band.first; e <= band.last; ++e) {
            // Entry 128 in a band that starts at entry 64 with i_first 1 has i = 65.
            const int i = band.i_first + (e - band.first);
            const size_t at = 3 * static_cast<size_t>(e);
            v[at] = formula_value(band.red, i);
            v[at + 1] = formula_value(band.green, i);
            v[at + 2] = formula_value(band.blue, i);
        }
    // Entry 255 starts at byte 765 and is the same yellow in each palette.
    v[765] = 63, v[766] = 63, v[767] = 0;
    return v;
}

} // namespace

// Each palette is checked twice against one expectation: as computed by compute_palette and as
// stored after apply_palette. One fresh start is enough, because the selection changes on each
// turn and so each palette is written.
TEST(PaletteSet, EveryEntryOfEveryPaletteFollowsTheFormulaTable) {
    fresh_program();
    for (int p = 0; p < PALETTE_COUNT; ++p) {
        const std::vector<long long> expected = formula_palette(p);
        Palette sent;
        compute_palette(p, sent);
        apply_palette(p);
        const std::vector<uint8_t> stored = dac();
        for (size_t b = 0; b < 768; ++b) {
            // A gap is a mistake in the test's own table, so it ends the test, while wrong palette
            // bytes are all reported.
            ASSERT_NE(expected[b], -1000) << "formula table leaves a gap at byte " << b;
            // Negative results wrap: the low 8 bits are sent, the low 6 kept.
            EXPECT_EQ(sent.rgb[b], static_cast<uint8_t>(expected[b] & 0xFF))
                << "palette " << p << " entry " << b / 3 << " channel " << b % 3;
            // A result of -19 is sent as 237 and stored as 45.
            EXPECT_EQ(stored[b], expected[b] & 63)
                << "palette " << p << " entry " << b / 3 << " channel " << b % 3;
        }
    }
}

// These are fixed numbers that do not pass through formula_value, so a mistake in the formula
// table cannot hide here.
TEST(PaletteSet, StoredValuesOfSampleEntries) {
    // Chosen around the band edges at 0, 1, 63, 64, 65 and 254, and where sines turn negative. In
    // the second palette entry 192 has i = 129 and red -0.76, cut to 0; entry 193 has i = 130 and
    // red -1.52, cut to -1 and stored as 63.
    const int entries[10] = {0, 1, 33, 63, 64, 65, 128, 192, 193, 254};
    // One block per palette, its rows in the order of the entries array.
    const Rgb table[PALETTE_COUNT][10] = {
        {{6, 6, 16},
         {31, 31, 42},
         {51, 45, 42},
         {61, 55, 19},
         {10, 0, 31},
         {11, 1, 32},
         {40, 30, 60},
         {9, 0, 48},
         {8, 63, 48},
         {44, 34, 13}},
        {{8, 8, 16},
         {31, 32, 34},
         {53, 61, 27},
         {61, 32, 27},
         {0, 0, 31},
         {1, 1, 32},
         {30, 30, 60},
         {0, 0, 48},
         {63, 63, 48},
         {34, 34, 13}},
        {{0, 0, 0},
         {3, 0, 0},
         {61, 4, 0},
         {61, 7, 0},
         {0, 0, 0},
         {1, 0, 0},
         {28, 9, 9},
         {17, 0, 0},
         {16, 0, 0},
         {47, 55, 55}},
        {{8, 0, 0},
         {10, 45, 0},
         {32, 2, 0},
         {40, 10, 0},
         {0, 10, 0},
         {0, 11, 0},
         {9, 40, 15},
         {0, 28, 0},
         {0, 27, 0},
         {55, 56, 49}},
        {{63, 52, 50},
         {13, 8, 6},
         {26, 19, 17},
         {62, 51, 47},
         {62, 51, 47},
         {0, 0, 14},
         {24, 24, 43},
         {0, 0, 32},
         {0, 0, 31},
         {41, 41, 61}},
        {{56, 58, 63},
         {22, 26, 34},
         {44, 48, 52},
         {52, 56, 63},
         {50, 54, 60},
         {0, 10, 31},
         {31, 41, 60},
         {0, 10, 49},
         {0, 9, 48},
         {34, 44, 13}},
    };
    fresh_program();
    for (int p = 0; p < PALETTE_COUNT; ++p) {
        apply_palette(p);
        const std::vector<uint8_t> d = dac();
        for (int n = 0; n < 10; ++n)
            EXPECT_EQ(entry(d, entries[n]), table[p][n])
                << "palette " << p << " entry " << entries[n];
        EXPECT_EQ(entry(d, 255), (Rgb{63, 63, 0})) << "palette " << p;
        // Here i = 8 is divided by 8, so the angle is pi itself. A sum even slightly below 31
        // would be cut to 30.
        if (p == 0) {
            // 31 sin(pi) + 31 where the double sine of pi is a hair above zero.
            EXPECT_EQ(entry(d, 8).b, 31);
        }
    }
}

TEST(PaletteSet, WritesOnlyWhenTheSelectionChanges) {
    fresh_program();
    EXPECT_EQ(applied_selection, NO_SELECTION);
    const uint8_t marker[3] = {1, 2, 3};
    // The marker shows whether entry 7 was written: it differs from what palettes 1 and 2 put
    // there, and its values are below 64, so the DAC's six bits hold them.
    write_dac(7, 1, marker);
    apply_palette(1); // the first application always writes
    EXPECT_EQ(applied_selection, 1);
    EXPECT_EQ(entry(dac(), 7), (Rgb{36, 41, 50}));

    // The marker goes in again because the first application replaced it; a second write would
    // bring back (36, 41, 50).
    write_dac(7, 1, marker);
    apply_palette(1);
    EXPECT_EQ(entry(dac(), 7), (Rgb{1, 2, 3})) << "an unchanged selection must not touch the DAC";

    // A new selection must replace the marker, here with (19, 0, 0).
    apply_palette(2);
    EXPECT_EQ(applied_selection, 2);
    EXPECT_NE(entry(dac(), 7), (Rgb{1, 2, 3}));

    reset_palette_set();
    EXPECT_EQ(applied_selection, NO_SELECTION);
}
