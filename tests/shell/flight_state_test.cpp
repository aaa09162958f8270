// The motion step: turning, moving over the wrap-around world, the altitude band.
#include "shell/flight_state.h"
#include "support/test_support.h"
#include "views/view_state.h"
#include "world/world_maps.h"

#include <gtest/gtest.h>

namespace {

// A camera in open air over a flat world of height 0, standing still.
void still_camera(int32_t x, int32_t y, int32_t heading) {
    fresh_program();
    view.cam_x = x;
    view.cam_y = y;
    // Over height 0 the lower limit is 128 * 0 + 3024 = 3024 and the ceiling is 40832, so 20000
    // leaves room both ways and the altitude clamp stays out of the turning and moving tests.
    view.cam_z = 20000;
    view.heading = heading;
    flight.speed = 0;
    flight.climb_rate = 0;
    flight.turn_rate = 0;
}

// The fold as the repeated additions and subtractions describe it.
int64_t fold_by_loops(int64_t v, int64_t size) {
    // At most one of the two loops runs: the first ends with v already below size, as in -3 + 3600
    // = 3597. The 64-bit type leaves room for sums outside the int32_t range.
    while (v < 0)
        v += size;
    while (v >= size)
        v -= size;
    return v;
}

} // namespace

TEST(FlightState, ResetGivesTheStartValues) {
    // Each field first gets a value that differs from its start value, so a field the reset
    // skipped would fail below.
    flight.speed = 5;
    flight.palette_selection = 1;
    flight.autopilot_on = false;
    flight.gravity_on = true;
    flight.mouse_y_sign = -1;
    flight.map_view_on = flight.mouse_moved = flight.quit_requested = true;
    flight.climb_rate = flight.turn_rate = flight.prev_cell_x = flight.prev_cell_y = 9;
    reset_flight_state();
    EXPECT_EQ(flight.speed, -2000);
    EXPECT_EQ(flight.palette_selection, 4);
    EXPECT_TRUE(flight.autopilot_on);
    EXPECT_EQ(flight.mouse_y_sign, 1);
    EXPECT_FALSE(flight.gravity_on || flight.map_view_on || flight.mouse_moved ||
                 flight.quit_requested);
    EXPECT_EQ(flight.climb_rate | flight.turn_rate | flight.prev_cell_x | flight.prev_cell_y, 0);
}

TEST(StepMotion, TurnsAndFoldsTheHeading) {
    struct Case {
        int32_t heading, turn, expected;
    };
    // A full circle is 3600 units: 3599 + 5 = 3604 folds to 4, and -7300 needs three additions to
    // reach 3500. In the INT32_MAX row the sum no longer fits in 32 bits. The last row asks the
    // loops because % keeps the sign of a negative left operand.
    const Case cases[] = {{3599, 5, 4},
                          {2, -5, 3597},
                          {0, 7300, 100},
                          {0, -7300, 3500},
                          {3599, INT32_MAX, static_cast<int32_t>((3599LL + INT32_MAX) % 3600)},
                          {0, INT32_MIN, static_cast<int32_t>(fold_by_loops(INT32_MIN, 3600))}};
    for (const Case& c : cases) {
        still_camera(8192, 8192, c.heading);
        flight.turn_rate = c.turn;
        step_motion();
        EXPECT_EQ(view.heading, c.expected) << c.heading << " + " << c.turn;
        EXPECT_EQ(view.cam_x, 8192);
        EXPECT_EQ(view.cam_y, 8192);
    }
    // The sine and cosine belong to the new heading.
    still_camera(0, 0, 850);
    // 850 + 50 = 900 is a quarter circle, where the sine is 1.0 scaled by 65536. A cosine still
    // taken from 850 would not be 0.
    flight.turn_rate = 50;
    step_motion();
    EXPECT_EQ(view.cosine, 0);
    EXPECT_EQ(view.sine, 65536);
}

TEST(StepMotion, MovesAlongTheHeadingWithTruncatedDisplacements) {
    struct Case {
        int32_t heading, speed, x, y, expected_x, expected_y;
    };
    const Case cases[] = {
        {0, -2000, 500000, 500000, 500000, 498000},
        {900, -2000, 500000, 500000, 502000, 500000},
        {1800, -2000, 500000, 500000, 500000, 502000},
        {2700, -2000, 500000, 500000, 498000, 500000},
        // sine = cosine = 46341: 2000 * 46341 / 65536 = 1414.2, truncated (a floor gives 1415).
        {450, -2000, 500000, 500000, 501414, 498586},
        {450, 2000, 500000, 500000, 498586, 501414},
        {0, 0, 123, 456, 123, 456},
        // Wrapping across the world's edges.
        {2700, -2000, 100, 0, 1046676, 0},
        {1800, -2000, 0, 1048000, 0, 1424},
    };
    for (const Case& c : cases) {
        still_camera(c.x, c.y, c.heading);
        flight.speed = c.speed;
        step_motion();
        EXPECT_EQ(view.cam_x, c.expected_x) << "heading " << c.heading << " speed " << c.speed;
        EXPECT_EQ(view.cam_y, c.expected_y) << "heading " << c.heading << " speed " << c.speed;
        // The previous cell is where the step began, not where it ended. Cells are 2048 units
        // wide: in the first row y goes from 500000 in cell 244 to 498000 in cell 243, and 244 is
        // expected.
        EXPECT_EQ(flight.prev_cell_x, c.x >> 11);
        EXPECT_EQ(flight.prev_cell_y, c.y >> 11);
    }
}

TEST(StepMotion, HugeSpeedsWrapAsTheLoopsWould) {
    // The last two are one world width, and one width plus a unit: at heading 0 from y = 0 they
    // must end at 0 and 1.
    const int32_t speeds[] = {-2000000000, 2000000000, INT32_MIN, INT32_MAX, -1048576, 1048577};
    const int32_t headings[] = {0, 450, 900, 1234, 2700, 3599};
    const int32_t starts[][2] = {{0, 0}, {1048575, 1048575}, {8192, 777777}};
    for (int32_t speed : speeds)
        for (int32_t heading : headings)
            for (const auto& start : starts) {
                still_camera(start[0], start[1], heading);
                flight.speed = speed;
                step_motion();
                // The cast comes before the product, which can reach 2^31 * 2^16 = 2^47. With a
                // turn rate of 0, view.sine still belongs to the heading the step used.
                const int64_t dx = static_cast<int64_t>(speed) * -view.sine / 65536;
                const int64_t dy = static_cast<int64_t>(speed) * view.cosine / 65536;
                EXPECT_EQ(view.cam_x, fold_by_loops(start[0] + dx, WORLD_SIZE))
                    << speed << " at " << heading;
                EXPECT_EQ(view.cam_y, fold_by_loops(start[1] + dy, WORLD_SIZE))
                    << speed << " at " << heading;
            }
}

TEST(StepMotion, AltitudeStaysBetweenTheStartCellsGroundAndTheCeiling) {
    // 40800 + 64 = 40864 is cut to 40832 and the climb rate drops to 0. 4305 - 1 lands exactly on
    // the limit without being cut, so -1 stays, while 4304 - 1 is cut and stops the descent.
    struct Case {
        int32_t z, climb, expected_z, expected_climb;
    };
    // Ground of cell (4, 4) at height 10: 1280 + 3024 = 4304.
    const Case cases[] = {
        {40800, 64, 40832, 0},        {40832, 0, 40832, 0},        {40832, 1, 40832, 0},
        {4304, 0, 4304, 0},           {4304, -1, 4304, 0},         {4000, 10, 4304, 0},
        {20000, 64, 20064, 64},       {20000, -64, 19936, -64},    {4305, -1, 4304, -1},
        {40000, INT32_MAX, 40832, 0}, {20000, INT32_MIN, 4304, 0},
    };
    for (const Case& c : cases) {
        still_camera(4 * 2048 + 100, 4 * 2048 + 100, 0);
        altitude_map[map_index(4, 4)] = 10;
        view.cam_z = c.z;
        flight.climb_rate = c.climb;
        step_motion();
        EXPECT_EQ(view.cam_z, c.expected_z) << c.z << " climbing " << c.climb;
        EXPECT_EQ(flight.climb_rate, c.expected_climb) << c.z << " climbing " << c.climb;
    }
}

TEST(StepMotion, GroundOfTheNewCellCountsOneFrameAfterTheCrossing) {
    // This is x = 9239; at heading 900 a speed of -2000 adds 2000 and gives 11239, past the cell
    // border at 10240.
    still_camera(4 * 2048 + 2047 - 1000, 10 * 2048, 900);
    altitude_map[map_index(4, 10)] = 10;  // ground 4304
    altitude_map[map_index(5, 10)] = 200; // ground 28624
    // 5000 lies above 4304 and below 28624, so the altitude after each step tells which cell's
    // ground was used.
    view.cam_z = 5000;
    flight.speed = -2000;
    step_motion(); // crosses into row 5, clamped against row 4
    EXPECT_EQ(view.cam_x >> 11, 5);
    EXPECT_EQ(flight.prev_cell_x, 4);
    EXPECT_EQ(view.cam_z, 5000);
    step_motion();
    EXPECT_EQ(flight.prev_cell_x, 5);
    EXPECT_EQ(view.cam_z, 28624);
    EXPECT_EQ(flight.climb_rate, 0);
}
