// Erosion, light, lakes and shadows: the seed-12345 world and small made-up maps.
#include "support/test_support.h"
#include "world/altitude_synthesis.h"
#include "world/erosion_shading.h"
#include "world/random.h"
#include "world/world_maps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

int count_nonzero(const uint8_t* map) {
    int n = 0;
    for (int i = 0; i < MAP_CELLS; ++i)
        n += map[i] != 0;
    return n;
}

void flat_map(uint8_t height) {
    std::memset(altitude_map, height, sizeof altitude_map);
}

// Shades the current altitude map with the console captured.
void shade() {
    ConsoleCapture cap;
    build_shading_map();
}

} // namespace

TEST(Erosion, IsInPlaceAndInOrder) {
    // One cell of 90 in a zero map: the in-place sweep carries it on to later cells.
    fresh_program();
    altitude_map[map_index(5, 5)] = 90;
    erode_map();
    // (4,4): only (5,5) in its window, 90 / 9.
    EXPECT_EQ(altitude_map[map_index(4, 4)], 10);
    // (4,5) sees (4,4) already replaced: (10 + 90) / 9.
    EXPECT_EQ(altitude_map[map_index(4, 5)], 11);
    // (4,6): (4,5)=11 + (5,5)=90 -> 11.
    EXPECT_EQ(altitude_map[map_index(4, 6)], 11);
    // (5,4): row 4's 10 + 11 and (5,5)=90 -> 12.
    EXPECT_EQ(altitude_map[map_index(5, 4)], 12);
    // (5,5): 10 + 11 + 11 + 12 + 90 -> 14.
    EXPECT_EQ(altitude_map[map_index(5, 5)], 14);
}

TEST(Erosion, RowZeroWrapsToUnchangedRow511AndReplacedColumn0) {
    fresh_program();
    altitude_map[map_index(511, 511)] = 180;
    erode_map();
    EXPECT_EQ(altitude_map[map_index(0, 0)], 20);   // 180 / 9
    EXPECT_EQ(altitude_map[map_index(0, 1)], 2);    // (0,0) already 20
    EXPECT_EQ(altitude_map[map_index(0, 510)], 20); // 180 / 9
    // Column 0 of this row is already 20, row 511 still holds 180: (20 + 180 + 20) / 9.
    EXPECT_EQ(altitude_map[map_index(0, 511)], 24);
}

TEST(Shading, FlatMapShadesTo41WithNoMarks) {
    for (uint8_t h : {uint8_t{60}, uint8_t{200}}) {
        fresh_program();
        flat_map(h);
        shade();
        for (int i = 0; i < MAP_CELLS; ++i)
            ASSERT_EQ(shading_map[i], 41) << "h " << int(h);
        EXPECT_EQ(count_nonzero(shadow_marks), 0);
        EXPECT_EQ(map_sum(altitude_map), uint64_t{h} * MAP_CELLS);
    }
}

TEST(Shading, LakeIsBelowTheLevelOnly) {
    fresh_program();
    flat_map(100);
    lake_level = 100;
    altitude_map[map_index(50, 7)] = 99;
    shade();
    // The one lake cell is raised to the level and gets a water shade.
    EXPECT_EQ(altitude_map[map_index(50, 7)], 100);
    const uint8_t water = shading_map[map_index(50, 7)];
    EXPECT_GE(water, 86);
    EXPECT_LE(water, 105);
    EXPECT_EQ(shading_map[map_index(51, 7)], 41); // the step back up was flattened first
    EXPECT_EQ(shading_map[map_index(50, 8)], 41);
    EXPECT_EQ(count_nonzero(shadow_marks), 0);
}

TEST(Shading, LakeColoursFollowRand15) {
    fresh_program();
    flat_map(10);
    srand15(4321);
    shade();
    srand15(4321);
    for (int i = 0; i < MAP_CELLS; ++i) {
        const int expected = static_cast<int>((rand15() * 20) >> 15) + 86;
        ASSERT_EQ(shading_map[i], expected) << "cell " << i;
    }
    EXPECT_EQ(map_sum(altitude_map), uint64_t{60} * MAP_CELLS);
}

TEST(Shading, SlopeClampsAtBrightestAndDarkest) {
    struct Case {
        int step; // height change from the previous row
        int shade;
    };
    // Steps down of 4 or more also put the cell in shadow (4 darker, at least 1).
    const Case cases[] = {{12, 64}, {11, 63}, {30, 64}, {1, 43},  {0, 41},
                          {-3, 35}, {-4, 29}, {-18, 1}, {-20, 1}, {-40, 1}};
    for (const Case& c : cases) {
        fresh_program();
        flat_map(120);
        // Row 300 steps by c.step; rows after it keep that height, so row 301 is flat again.
        for (int r = 300; r < MAP_SIZE; ++r)
            std::memset(altitude_map + (r << 9), 120 + c.step, MAP_SIZE);
        shade();
        EXPECT_EQ(shading_map[map_index(300, 9)], c.shade) << "step " << c.step;
        EXPECT_EQ(shadow_marks[map_index(300, 9)], c.step <= -4 ? 1 : 0) << "step " << c.step;
    }
}

TEST(Shading, SinglePeakCastsAShadowDownItsColumn) {
    fresh_program();
    flat_map(100);
    altitude_map[map_index(200, 40)] = 200;
    shade();
    EXPECT_EQ(shading_map[map_index(200, 40)], 64);
    EXPECT_EQ(shading_map[map_index(201, 40)], 1);
    for (int r = 0; r < MAP_SIZE; ++r)
        EXPECT_EQ(shadow_marks[map_index(r, 40)], (r >= 201 && r <= 233) ? 1 : 0) << "row " << r;
    EXPECT_EQ(count_nonzero(shadow_marks), 33);
    EXPECT_EQ(shading_map[map_index(233, 40)], 37); // 41 darkened by 4
    EXPECT_EQ(shading_map[map_index(234, 40)], 41);
}

TEST(Shading, RidgeInLastRowShadesFirstRowsAcrossTheWrap) {
    fresh_program();
    flat_map(100);
    std::memset(altitude_map + (511 << 9), 130, MAP_SIZE);
    shade();
    // 130 falls to 127, 124, ... : rows 0..9 lie below it (130 - 3 * 10 = 100 is lit).
    for (int r = 0; r < 12; ++r)
        EXPECT_EQ(shadow_marks[map_index(r, 123)], r <= 8 ? 1 : 0) << "row " << r;
    EXPECT_EQ(count_nonzero(shadow_marks), 9 * MAP_SIZE);
    // Row 0 steps down by 30 from row 511: darkest, and darkened no further than 1.
    EXPECT_EQ(shading_map[map_index(0, 3)], 1);
    EXPECT_EQ(shading_map[map_index(1, 3)], 37);
}

TEST(Shading, ProgressLineStaysAtOrBelow75) {
    fresh_program();
    flat_map(80);
    ConsoleCapture cap;
    build_shading_map();
    const std::string title = "  Shading map :     0 %";
    ASSERT_EQ(cap.out.compare(0, title.size(), title), 0);
    std::vector<int> values;
    for (size_t at = title.size(); at + 10 <= cap.out.size() - 11; at += 10) {
        ASSERT_EQ(cap.out.substr(at, 5), "\b\b\b\b\b");
        ASSERT_EQ(cap.out.substr(at + 8, 2), " %");
        values.push_back(std::stoi(cap.out.substr(at + 5, 3)));
    }
    EXPECT_EQ(cap.out.substr(cap.out.size() - 11), "\b\b\b\b\bdone \n");
    ASSERT_EQ(values.size(), 512u + 511u + 128u + 512u);
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[511], 23);
    EXPECT_EQ(values[512], 24);  // first sweep, row 1
    EXPECT_EQ(values[1022], 46); // row 511
    EXPECT_EQ(values[1023], 47); // second sweep, row 0
    EXPECT_EQ(values[1150], 48); // row 127
    EXPECT_EQ(values[1151], 53); // darkening, row 0
    EXPECT_EQ(values.back(), 75);
    for (int v : values)
        EXPECT_LE(v, 75);
}

TEST(Shading, Seed12345WorldAfterErosionAndShading) {
    fresh_program();
    ConsoleCapture cap;
    r250_init(12345);
    synthesize_altitude();
    erode_map();
    EXPECT_EQ(map_sum(altitude_map), 32671491u);
    EXPECT_EQ(altitude_map[map_index(0, 0)], 136);
    // Lake cells are those below the level before shading.
    int below = 0;
    for (int i = 0; i < MAP_CELLS; ++i)
        below += altitude_map[i] < 60;
    build_shading_map();
    EXPECT_EQ(below, 32321);
    EXPECT_EQ(count_nonzero(shadow_marks), 72602);
    EXPECT_EQ(map_sum(altitude_map), 33275790u);
    EXPECT_EQ(map_sum(shading_map), 12224544u);
    // Only the shades the palettes give colours to occur.
    int water = 0;
    for (int i = 0; i < MAP_CELLS; ++i) {
        const uint8_t s = shading_map[i];
        const bool land = s >= 1 && s <= 64;
        const bool lake = s >= 82 && s <= 105;
        ASSERT_TRUE(land || lake) << "cell " << i << " shade " << int(s);
        water += lake;
        if (land && s != 64 && s != 60) {
            ASSERT_EQ(s % 2, 1) << "cell " << i;
        }
    }
    EXPECT_EQ(water, 32321);
}
