// Altitude synthesis: the seed-12345 world, the progress line, folding, wrap-around.
#include "support/test_support.h"
#include "world/altitude_synthesis.h"
#include "world/random.h"
#include "world/world_maps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The values a progress line shows, one per "\b\b\b\b\b" update after its title.
std::vector<int> progress_values(const std::string& line, const std::string& title) {
    std::vector<int> values;
    EXPECT_EQ(line.compare(0, title.size(), title), 0) << line.substr(0, 40);
    const std::string update = "\b\b\b\b\b";
    size_t at = line.find(update);
    while (at != std::string::npos) {
        const std::string field = line.substr(at + 5, 5);
        if (field == "done ")
            break;
        EXPECT_EQ(field.substr(3), " %") << field;
        values.push_back(std::stoi(field.substr(0, 3)));
        at = line.find(update, at + 5);
    }
    return values;
}

} // namespace

TEST(Synthesis, Seed12345World) {
    fresh_program();
    ConsoleCapture cap;
    r250_init(12345);
    synthesize_altitude();
    EXPECT_EQ(map_sum(altitude_map), 32881137u);
    EXPECT_EQ(altitude_map[map_index(0, 0)], 142);
    EXPECT_EQ(altitude_map[map_index(0, 1)], 136);
    EXPECT_EQ(altitude_map[map_index(1, 0)], 132);
    // 349,520 draws: 20 past a multiple of 250.
    EXPECT_EQ(r250_state.index, 20u);
}

TEST(Synthesis, PassesAdvanceR250AsExpected) {
    fresh_program();
    ConsoleCapture cap;
    r250_init(12345);
    fill_seed_grid();
    int32_t progress = 0;
    const int expected_index[] = {80, 86, 110};
    uint8_t* from = shading_map;
    uint8_t* to = altitude_map;
    for (int pass = 0, f = 128; pass < 3; ++pass, f /= 2) {
        subdivision_pass(f, from, to, &progress);
        EXPECT_EQ(r250_state.index, static_cast<uint32_t>(expected_index[pass])) << "f " << f;
        std::swap(from, to);
    }
    EXPECT_EQ(progress, 33600);
}

TEST(Synthesis, ProgressLine) {
    fresh_program();
    ConsoleCapture cap;
    r250_init(12345);
    synthesize_altitude();
    const std::string title = "  Altitude map:     0 %";
    const std::vector<int> values = progress_values(cap.out, title);
    ASSERT_EQ(values.size(), 508u);
    // The last update of each pass: after 4, 8, 16, 32, 64, 128 and 256 grid rows.
    const size_t ends[] = {4, 12, 28, 60, 124, 252, 508};
    const int shown[] = {0, 0, 0, 1, 6, 25, 100};
    for (int p = 0; p < 7; ++p)
        EXPECT_EQ(values[ends[p] - 1], shown[p]) << "pass " << p;
    for (size_t i = 1; i < values.size(); ++i)
        EXPECT_GE(values[i], values[i - 1]);
    const std::string tail = "\b\b\b\b\bdone \n";
    EXPECT_EQ(cap.out.substr(cap.out.size() - tail.size()), tail);
    EXPECT_EQ(cap.out.size(), title.size() + 508 * 10 + tail.size());
}

TEST(Synthesis, FoldKeepsHeightsInAByte) {
    struct Case {
        int in, out;
    };
    const Case cases[] = {
        {0, 0}, {255, 255}, {256, 254}, {510, 0}, {-1, 1}, {-256, 254}, {300, 210}, {-100, 100},
    };
    // 510 and -256 are the extremes of the first pass: 255 + 255 and 0 - 256.
    for (const Case& c : cases)
        EXPECT_EQ(fold_height(c.in), c.out) << c.in;
}

TEST(Synthesis, LastGridSquaresTakeCornersAcrossTheWrap) {
    // A step-2 pass over a source whose only non-zero cells are row 0 and column 0:
    // the squares of row 510 and column 510 must read their far corners from them.
    fresh_program();
    ConsoleCapture cap;
    static uint8_t source[MAP_CELLS];
    std::memset(source, 0, sizeof source);
    for (int k = 0; k < MAP_SIZE; k += 2) {
        source[map_index(0, k)] = 160;
        source[map_index(k, 0)] = 160;
    }
    r250_init(5);
    // Replay the draws to know each offset.
    R250State saved = r250_state;
    std::vector<int> offsets;
    for (int i = 0; i < 4 * 256 * 256; ++i)
        offsets.push_back(static_cast<int>(r250_next_mod(8)) - 4);
    r250_state = saved;
    int32_t progress = 0;
    subdivision_pass(2, source, altitude_map, &progress);
    auto draw_at = [&](int i, int j, int which) {
        return offsets[static_cast<size_t>(4 * ((i / 2) * 256 + j / 2) + which)];
    };
    // Square (510, 256): h10 and h11 are in row 0 (160 each), h00 and h01 are 0.
    EXPECT_EQ(altitude_map[map_index(511, 256)],
              fold_height((9 * 160 + 3 * 160) / 16 + draw_at(510, 256, 1)));
    EXPECT_EQ(altitude_map[map_index(510, 256)],
              fold_height((3 * 160 + 160) / 16 + draw_at(510, 256, 0)));
    // Square (256, 510): h01 and h11 are in column 0.
    EXPECT_EQ(altitude_map[map_index(256, 511)],
              fold_height((9 * 160 + 3 * 160) / 16 + draw_at(256, 510, 2)));
    // Square (510, 510): h11 is cell (0, 0), h10 (0, 510), h01 (510, 0).
    EXPECT_EQ(altitude_map[map_index(511, 511)],
              fold_height((3 * 160 + 3 * 160 + 9 * 160) / 16 + draw_at(510, 510, 3)));
    EXPECT_EQ(progress, 256 * 256 * 100);
}
