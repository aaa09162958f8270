// The quarter-wave table and the fold of headings onto it.
#include "views/angle_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Halves round away from zero, so rounded(-v) equals -rounded(v). The whole-turn test relies on
// that symmetry, since one quarter of cosines also serves the negative quadrants.
int32_t rounded(double v) {
    return static_cast<int32_t>(std::lround(v));
}
} // namespace

// Index i is a heading in tenths of a degree and 65536 stands for 1.0, so entry 600 is cos 60° =
// 0.5, stored as 32768. Both ends of the quarter are entries.
TEST(SinCosTable, EveryEntryIsTheRoundedCosineAndTheTableFalls) {
    for (int i = 0; i <= QUARTER_STEPS; ++i) {
        EXPECT_EQ(sin_cos_table[i], rounded(65536.0 * std::cos(i * M_PI / 1800.0)))
            << "entry " << i;
        // Read backwards, the same table gives the sine, since sin(i) = cos(900 - i).
        EXPECT_EQ(sin_cos_table[QUARTER_STEPS - i], rounded(65536.0 * std::sin(i * M_PI / 1800.0)));
        if (i > 0) {
            // Equality is allowed because neighbours can round alike: entries 0, 1 and 2 are all
            // 65536.
            EXPECT_LE(sin_cos_table[i], sin_cos_table[i - 1]) << "entry " << i;
        }
    }
    const int telling[][2] = {{0, 65536},   {1, 65536},   {2, 65536},   {3, 65535},
                              {10, 65526},  {100, 64540}, {300, 56756}, {450, 46341},
                              {600, 32768}, {800, 11380}, {899, 114},   {900, 0}};
    for (const auto& t : telling)
        EXPECT_EQ(sin_cos_table[t[0]], t[1]) << "entry " << t[0];
}

TEST(AngleSinCos, QuadrantsAndFolds) {
    struct Case {
        Heading angle;
        int32_t cosine, sine;
    };
    const Case cases[] = {
        {0, 65536, 0},
        {900, 0, 65536},
        {1800, -65536, 0},
        {2700, 0, -65536},
        {450, 46341, 46341},
        {1350, -46341, 46341},
        {3599, 65536, -114},
        {1, 65536, 114},
        {899, 114, 65536},
        {1799, -65536, 114},
        {2699, -114, -65536},
        // Folds of any 32-bit heading into one turn.
        {-1, 65536, -114},
        {-3600, 65536, 0},
        {3600, 65536, 0},
        {7199, 65536, -114},
        {7200, 65536, 0},
    };
    for (const Case& c : cases) {
        // No case expects 7, so an output left unwritten fails the comparison.
        int32_t cosine = 7, sine = 7;
        angle_sin_cos(c.angle, &cosine, &sine);
        EXPECT_EQ(cosine, c.cosine) << "angle " << c.angle;
        EXPECT_EQ(sine, c.sine) << "angle " << c.angle;
    }
}

TEST(AngleSinCos, WholeTurnMatchesTheRuleAndExtremeHeadingsFoldLikeOneTurn) {
    // The table's entries lie far from a half, so rounding the true values gives
    // exactly what the quadrant folding must give, in every quadrant.
    for (Heading a = 0; a < ANGLE_STEPS; ++a) {
        int32_t cosine, sine;
        angle_sin_cos(a, &cosine, &sine);
        EXPECT_EQ(cosine, rounded(65536.0 * std::cos(a * M_PI / 1800.0))) << a;
        EXPECT_EQ(sine, rounded(65536.0 * std::sin(a * M_PI / 1800.0))) << a;
    }
    // Both ends of the 32-bit range are here, including INT32_MIN, which has no positive
    // counterpart.
    const Heading extremes[] = {INT32_MIN,     INT32_MIN + 1, INT32_MAX,
                                INT32_MAX - 1, -7201,         1000000007};
    for (Heading a : extremes) {
        int64_t folded = static_cast<int64_t>(a) % 3600;
        // The remainder takes the dividend's sign: -7201 leaves -1, which becomes 3599, and
        // INT32_MIN leaves -848, which becomes 2752.
        if (folded < 0)
            folded += 3600;
        int32_t c1, s1, c2, s2;
        angle_sin_cos(a, &c1, &s1);
        angle_sin_cos(static_cast<Heading>(folded), &c2, &s2);
        EXPECT_EQ(c1, c2) << a;
        EXPECT_EQ(s1, s2) << a;
    }
}
