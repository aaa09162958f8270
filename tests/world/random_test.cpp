// Rand15 and R250: the exact sequences that decide every world.
#include "support/test_support.h"
#include "world/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Seeds first, so the result does not depend on what was drawn before.
std::vector<uint32_t> rand15_values(uint32_t seed, int count) {
    srand15(seed);
    std::vector<uint32_t> v;
    for (int i = 0; i < count; ++i)
        v.push_back(rand15());
    return v;
}

// Does not seed: the draws go on from the present state, so r250_init has to come first.
std::vector<uint32_t> r250_draws(int count) {
    std::vector<uint32_t> v;
    for (int i = 0; i < count; ++i)
        v.push_back(r250_next());
    return v;
}

} // namespace

// Seed 0 is valid too: its first value is 0, but the sequence does not stay there.
TEST(Rand15, KnownSequences) {
    fresh_program();
    EXPECT_EQ(rand15_values(1, 5), (std::vector<uint32_t>{16838, 5758, 10113, 17515, 31051}));
    EXPECT_EQ(rand15_values(0, 3), (std::vector<uint32_t>{0, 21468, 9988}));
}

TEST(Rand15, StartsFromSeedOneAndScalesByShift) {
    fresh_program();
    EXPECT_EQ(rand15_seed, 1u);
    EXPECT_EQ(rand15(), 16838u);
    // (16838 * 32000) >> 15 and (5758 * 20) >> 15, taken as unsigned 32-bit products.
    srand15(1);
    EXPECT_EQ(rand15_below(32000), 16443u);
    EXPECT_EQ(rand15_below(20), 3u);
    srand15(1);
    // The largest product at this limit is 32767 * 65536 = 2147418112, which still fits 32 bits
    // and shifts down to 65534.
    for (int i = 0; i < 1000; ++i)
        EXPECT_LT(rand15_below(65536), 65536u);
}

TEST(R250, Seed12345WordsAndDraws) {
    fresh_program();
    r250_init(12345);
    EXPECT_EQ(r250_state.word[0], 54236u);
    EXPECT_EQ(r250_state.word[1], 42756u);
    EXPECT_EQ(r250_state.word[2], 22117u);
    EXPECT_EQ(r250_state.word[3], 36266u);
    EXPECT_EQ(r250_state.word[168], 1u);
    EXPECT_EQ(r250_state.index, 0u);
    for (int k = 0; k < 16; ++k) {
        // Word 3 + 11k has bit 15 - k as its highest bit.
        const uint32_t w = r250_state.word[3 + 11 * k];
        // The shift gives 1 only if bit 15 - k is set and no higher one is: word 3 is 36266, and
        // 36266 >> 15 is 1. At k = 15 the whole of word 168 must be 1.
        EXPECT_EQ(w >> (15 - k), 1u) << "k " << k;
    }
    for (uint32_t w : r250_state.word)
        EXPECT_LE(w, 0xFFFFu);
    EXPECT_EQ(r250_draws(4), (std::vector<uint32_t>{63066, 47012, 52622, 13369}));
}

// The number of values used up matters, because whatever draws from rand15 after seeding starts
// where r250_init left off.
TEST(R250, SeedingConsumesFiveHundredRand15Values) {
    fresh_program();
    r250_init(12345);
    const uint32_t after_init = rand15_seed;
    srand15(12345);
    for (int i = 0; i < 500; ++i)
        rand15();
    EXPECT_EQ(rand15_seed, after_init);
}

TEST(R250, SeedOneDraws) {
    fresh_program();
    r250_init(1);
    EXPECT_EQ(r250_draws(4), (std::vector<uint32_t>{12123, 63096, 48414, 21889}));
}

// Each word pairs with the one 103 places ahead, modulo 250: 146 with 249, 147 with 0, and 249
// with 102.
TEST(R250, IndexWrapsAndLastWordPairsWithWord102) {
    fresh_program();
    r250_init(777);
    for (int i = 0; i < 249; ++i) {
        EXPECT_EQ(r250_state.index, static_cast<uint32_t>(i));
        r250_next();
    }
    ASSERT_EQ(r250_state.index, 249u);
    // Has to be worked out before the draw, which overwrites word 249 with its result.
    const uint32_t expected = r250_state.word[249] ^ r250_state.word[102];
    EXPECT_EQ(r250_next(), expected);
    EXPECT_EQ(r250_state.word[249], expected);
    EXPECT_EQ(r250_state.index, 0u);
    // Index 146 still pairs ahead (with 249), index 147 behind (with 0).
    for (int i = 0; i < 146; ++i)
        r250_next();
    const uint32_t w146 = r250_state.word[146] ^ r250_state.word[249];
    EXPECT_EQ(r250_next(), w146);
    const uint32_t w147 = r250_state.word[147] ^ r250_state.word[0];
    EXPECT_EQ(r250_next(), w147);
}

TEST(R250, ModuloIsOfOneDraw) {
    fresh_program();
    r250_init(12345);
    EXPECT_EQ(r250_next_mod(256), 63066u % 256);
    EXPECT_EQ(r250_next_mod(512), 47012u % 512);
    // A modulus of 1 can only give 0, yet it still uses up a draw, as the index of 3 shows.
    EXPECT_EQ(r250_next_mod(1), 0u);
    EXPECT_EQ(r250_state.index, 3u);
}

TEST(Random, ResetRestoresStartState) {
    fresh_program();
    // Both generators are moved off their start first, or the checks would pass without a reset.
    r250_init(99);
    rand15();
    reset_random();
    EXPECT_EQ(rand15_seed, 1u);
    EXPECT_EQ(r250_state.index, 0u);
    // With all words zero, xor gives nothing but zeros, so r250_init is needed again before useful
    // draws.
    for (uint32_t w : r250_state.word)
        EXPECT_EQ(w, 0u);
}
