// Sky key, palette cycling and random palettes on the DAC, with the exact
// number of Rand15 draws each takes from the shared generator.
#include "palette/palette_effects.h"
#include "support/test_support.h"
#include "world/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

using Rgb = std::array<int, 3>;

// Returns a copy of the 256 entries at three bytes each, so a snapshot taken before an effect
// stays unchanged for comparison.
std::vector<uint8_t> dac() {
    std::vector<uint8_t> d(768);
    vga_dac_contents(d.data());
    return d;
}

Rgb entry(const std::vector<uint8_t>& d, int k) {
    const size_t i = 3 * static_cast<size_t>(k);
    return {d[i], d[i + 1], d[i + 2]};
}

// A DAC where every entry has its own colour: (k mod 64, k / 64, 0).
void write_numbered_dac() {
    // No channel exceeds 63, the most a six-bit DAC channel holds, so the colours come back as
    // written. Entry 200 becomes (8, 3, 0), and no two entries are alike.
    uint8_t rgb[768];
    for (int k = 0; k < 256; ++k) {
        rgb[3 * k] = static_cast<uint8_t>(k & 63);
        rgb[3 * k + 1] = static_cast<uint8_t>(k >> 6);
        rgb[3 * k + 2] = 0;
    }
    write_dac(0, 256, rgb);
}

Rgb numbered(int k) {
    return {k & 63, k >> 6, 0};
}

// An independent Rand15 replay: the seed after n draws, and draw(n) values.
struct Replay {
    // The multiplication is meant to wrap at 32 bits, so the seed must stay an unsigned 32-bit
    // value. Bits 16 to 30 form the 15-bit result.
    uint32_t seed;
    uint32_t next() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    }
    // Scales a value of 0..32767 to 0..n - 1. For n = 63 the largest gives 32767 * 63 >> 15 = 62.
    int draw(uint32_t n) { return static_cast<int>((next() * n) >> 15); }
};

// One set of banded parameters in the documented order: bases a * m per channel.
Rgb draw_bases(Replay& r) {
    // The three factors are drawn before the three bases, and swapping the loops would give other
    // colours from the same seed. With m in 1..3 and a in 1..15 a product lies in 1..45.
    int m[3], a[3];
    for (int& v : m)
        v = r.draw(3) + 1;
    for (int& v : a)
        v = r.draw(15) + 1;
    return {a[0] * m[0], a[1] * m[1], a[2] * m[2]};
}

// The first seed from which random_palette makes a banded palette of the given
// length whose first band (entries 1 .. L) has the red base wanted (0: any).
uint32_t banded_seed(int length, int red_base) {
    // The draws must follow random_palette's order: kind, six parameters, length, then the bases
    // of the first band. The search starts at 1, so 0 is free to mean that no seed was found, and
    // callers assert on it before use.
    for (uint32_t s = 1; s < 2000000; ++s) {
        Replay r{s};
        if (r.draw(2) != 1)
            continue;
        draw_bases(r);
        if (BAND_LENGTHS[r.draw(3)] != length)
            continue;
        if (red_base == 0 || draw_bases(r)[0] == red_base)
            return s;
    }
    return 0;
}

// The first seed giving a sawtooth palette whose bases pass the check.
template <typename Check> uint32_t sawtooth_seed(Check check) {
    for (uint32_t s = 1; s < 2000000; ++s) {
        Replay r{s};
        if (r.draw(2) != 0)
            continue;
        // Braces evaluate their elements from left to right, which fixes the order of the draws as
        // red, green, blue.
        const Rgb base{r.draw(63), r.draw(63), r.draw(63)};
        if (check(base))
            return s;
    }
    return 0;
}

// Comparing this with rand15_seed pins down how many numbers an effect took, since one draw more
// or less leaves a different seed.
uint32_t seed_after(uint32_t seed, int draws) {
    Replay r{seed};
    for (int i = 0; i < draws; ++i)
        r.next();
    return r.seed;
}

} // namespace

TEST(CyclePalette, OnPaletteFourMovesEveryColourDownByOne) {
    fresh_program();
    apply_palette(4);
    const std::vector<uint8_t> before = dac();
    cycle_palette(work_palette);
    const std::vector<uint8_t> after = dac();

    EXPECT_EQ(entry(after, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(entry(after, 1), (Rgb{13, 8, 6}));
    EXPECT_EQ(entry(after, 63), (Rgb{62, 51, 47}));
    EXPECT_EQ(entry(after, 254), (Rgb{13, 8, 6}));
    EXPECT_EQ(entry(after, 255), (Rgb{63, 63, 0}));
    // Entries 1 to 254 form a ring: each takes the colour above it, and 254 takes the old entry 1.
    // Entries 0 and 255 stand outside it.
    for (int k = 1; k <= 253; ++k)
        EXPECT_EQ(entry(after, k), entry(before, k + 1)) << "entry " << k;
    EXPECT_EQ(entry(after, 254), entry(before, 1));
}

TEST(CyclePalette, TwoHundredFiftyFourPressesBringTheWorldColoursBack) {
    fresh_program();
    write_numbered_dac();
    // The ring has 254 places, so this many steps make one full turn. Because the numbered colours
    // are distinct, a lost or doubled entry would show.
    for (int press = 0; press < 254; ++press)
        cycle_palette(work_palette);
    const std::vector<uint8_t> d = dac();
    for (int k = 1; k <= 254; ++k)
        EXPECT_EQ(entry(d, k), numbered(k)) << "entry " << k;
    EXPECT_EQ(entry(d, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(entry(d, 255), (Rgb{63, 63, 0}));
}

TEST(PaletteEffects, LastUntilTheSelectionChanges) {
    fresh_program();
    apply_palette(4);
    cycle_palette(work_palette);
    const std::vector<uint8_t> cycled = dac();
    apply_palette(4);
    EXPECT_EQ(dac(), cycled) << "the unchanged selection must leave the effect on screen";
    EXPECT_EQ(applied_selection, 4);

    // The random palette leaves the applied selection at 4, so asking for 5 counts as a change and
    // loads that palette.
    random_palette(work_palette);
    EXPECT_EQ(applied_selection, 4);
    apply_palette(5); // the next palette in full, sky included
    Palette five;
    compute_palette(5, five);
    const std::vector<uint8_t> d = dac();
    for (size_t b = 0; b < 768; ++b)
        EXPECT_EQ(d[b], five.rgb[b] & 63) << "byte " << b;
    EXPECT_EQ(entry(d, 0), (Rgb{56, 58, 63}));
}

TEST(SkyColour, CopiesEntriesOneTo254InTurnAndNothingElse) {
    fresh_program();
    write_numbered_dac();
    EXPECT_EQ(sky_source, 0);
    // Two presses beyond a full round show the wrap: press 254 copies entry 254, press 255 entry 1
    // and press 256 entry 2. Entries 0 and 255 are never a source.
    for (int press = 1; press <= 256; ++press) {
        next_sky_colour();
        const int copied = press <= 254 ? press : press - 254; // 255th press: entry 1 again
        ASSERT_EQ(sky_source, copied);
        const std::vector<uint8_t> d = dac();
        ASSERT_EQ(entry(d, 0), numbered(copied)) << "press " << press;
        for (int k = 1; k < 256; ++k)
            ASSERT_EQ(entry(d, k), numbered(k)) << "press " << press;
    }
}

TEST(SkyColour, SurvivesAPaletteChangeAndCopiesFromTheNewPalette) {
    fresh_program();
    apply_palette(4);
    next_sky_colour();
    next_sky_colour();
    // The counter stands at 2 and the palette change must not reset it, so the next press takes
    // entry 3, bytes 9 to 11.
    apply_palette(0);
    next_sky_colour(); // entry 3 of palette 0
    Palette zero;
    compute_palette(0, zero);
    EXPECT_EQ(sky_source, 3);
    EXPECT_EQ(entry(dac(), 0), (Rgb{zero.rgb[9] & 63, zero.rgb[10] & 63, zero.rgb[11] & 63}));
    EXPECT_EQ(applied_selection, 0);
    reset_palette_effects();
    EXPECT_EQ(sky_source, 0);
}

TEST(RandomPalette, SawtoothChannelsClimbFromTheirBasesAndTakeFourDraws) {
    struct Case {
        const char* name;
        bool (*check)(const Rgb&);
    };
    // Bases lie in 0..62. A base of 0 gives the longest climb, and 62 is already at the top, so
    // that channel stays constant.
    const Case cases[] = {
        {"any bases", [](const Rgb&) { return true; }},
        {"red base 0", [](const Rgb& b) { return b[0] == 0; }},
        {"green base 62", [](const Rgb& b) { return b[1] == 62; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t seed = sawtooth_seed(c.check);
        ASSERT_NE(seed, 0u);
        Replay r{seed};
        // The first draw chose the kind of palette and has to be passed over before the bases can
        // be read.
        r.draw(2);
        const Rgb base{r.draw(63), r.draw(63), r.draw(63)};

        fresh_program();
        apply_palette(2);
        srand15(seed);
        random_palette(work_palette);
        EXPECT_EQ(rand15_seed, seed_after(seed, 4));

        const std::vector<uint8_t> d = dac();
        EXPECT_EQ(entry(d, 0), (Rgb{0, 0, 0}));
        EXPECT_EQ(entry(d, 255), (Rgb{63, 63, 0}));
        for (size_t k = 1; k <= 254; ++k)
            for (size_t ch = 0; ch < 3; ++ch) {
                // Climbs by one per entry up to 62, then back to the base.
                const int previous = k == 1 ? base[ch] : d[3 * (k - 1) + ch];
                const int expected =
                    base[ch] == 62 ? 62 : (previous == 62 ? base[ch] : previous + 1);
                ASSERT_EQ(d[3 * k + ch], expected) << "entry " << k << " channel " << ch;
            }
        if (base[0] == 0) {
            // For base 0 the climb has a closed form that does not lean on the previous entry:
            // entry 62 is 62 and entry 63 is 0 again.
            for (size_t k = 1; k <= 254; ++k)
                ASSERT_EQ(d[3 * k], k % 63) << "entry " << k;
        }
    }
}

TEST(RandomPalette, BandedBandsStartAfterEachMultipleOfTheLength) {
    for (int length : {32, 64, 128}) {
        SCOPED_TRACE(length);
        const uint32_t seed = banded_seed(length, 0);
        ASSERT_NE(seed, 0u);

        fresh_program();
        srand15(seed);
        // For lengths 32, 64 and 128 the formula below gives 56, 32 and 20 draws.
        random_palette(work_palette);
        // Kind, six parameters, the length, then six at every k = 0, L, 2L, ...
        EXPECT_EQ(rand15_seed, seed_after(seed, 8 + 6 * (256 / length)));

        // Repeats the leading draws to bring the replay to the first band. The first set of bases
        // is thrown away, because each band draws its own.
        Replay r{seed};
        r.draw(2);
        draw_bases(r);
        r.draw(3);
        const std::vector<uint8_t> d = dac();
        EXPECT_EQ(entry(d, 0), (Rgb{0, 0, 0}));
        EXPECT_EQ(entry(d, 255), (Rgb{63, 63, 0}));
        // The last band is cut at 254, as entry 255 has a fixed colour. With length 32 it starts
        // at 225 and has 30 entries.
        for (int start = 1; start <= 254; start += length) {
            const Rgb base = draw_bases(r);
            for (int t = 0; t < length && start + t <= 254; ++t)
                for (size_t ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(d[3 * static_cast<size_t>(start + t) + ch],
                              std::min(base[ch] + t, 63))
                        << "entry " << start + t << " channel " << ch;
        }
    }
}

TEST(RandomPalette, BandedBaseFortyFiveSaturatesWithinTheBand) {
    // 45 is the highest base, 15 * 3. Entry k then holds 44 + k, reaches 63 at entry 19 and stays
    // there up to entry 32.
    const uint32_t seed = banded_seed(32, 45);
    ASSERT_NE(seed, 0u);
    fresh_program();
    srand15(seed);
    random_palette(work_palette);
    const std::vector<uint8_t> d = dac();
    for (int k = 1; k <= 32; ++k)
        EXPECT_EQ(d[3 * static_cast<size_t>(k)], std::min(44 + k, 63)) << "entry " << k;
}
