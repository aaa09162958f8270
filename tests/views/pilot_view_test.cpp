// The pilot view, checked whole frames at a time against the literal march.
#include "display/planar_screen.h"
#include "machine/platform.h"
#include "shell/flight_state.h"
#include "support/test_support.h"
#include "support/view_worlds.h"
#include "views/angle_table.h"
#include "views/pilot_reference.h"
#include "views/pilot_view.h"
#include "views/view_state.h"
#include "world/world_maps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Renders one frame and compares the page and both buffers with the reference.
::testing::AssertionResult frame_matches_reference(PilotReferenceCoverage& coverage) {
    static PilotReferenceFrame expected;
    pilot_reference_frame(expected, coverage);
    render_pilot_view();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (back_page_pixel(x, y) != expected.pixels[y][x])
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << int(back_page_pixel(x, y))
                       << ", expected " << int(expected.pixels[y][x]);
    for (int x = 0; x < 320; ++x) {
        if (view.columns[x].y != expected.columns[x].y ||
            view.columns[x].colour != expected.columns[x].colour ||
            view.prev_columns[x].y != expected.prev[x].y ||
            view.prev_columns[x].colour != expected.prev[x].colour)
            return ::testing::AssertionFailure() << "column buffers differ at " << x;
    }
    return ::testing::AssertionSuccess();
}

void fresh_pilot_screen() {
    fresh_program();
    set_planar_mode();
}

} // namespace

TEST(PilotMarchStart, SectorsFirstCellsAndViewSteps) {
    fresh_pilot_screen();
    const int bounds[][2] = {{0, 0},    {449, 0},  {450, 1},  {1349, 1}, {1350, 2},
                             {2249, 2}, {2250, 3}, {3149, 3}, {3150, 0}, {3599, 0}};
    for (const auto& b : bounds) {
        place_camera(8192, 8192, 20000, b[0], 128);
        EXPECT_EQ(pilot_march_start().sector, b[1]) << "heading " << b[0];
    }

    // Heading 0, half field 64, camera at the centre of cell (300, 200).
    place_camera(300 * 2048 + 1024, 200 * 2048 + 1024, 20000, 0, 128);
    PilotMarchStart s = pilot_march_start();
    EXPECT_EQ(s.p, -132096);
    EXPECT_EQ(s.q, 132096);
    EXPECT_EQ((int64_t{s.p} * PROJ_SCALE) / s.q + SCREEN_CENTER_X, -80);
    EXPECT_EQ(s.sample_dp, 2048);
    EXPECT_EQ(s.sample_dq, 0);
    EXPECT_EQ(s.band_dp, 0);
    EXPECT_EQ(s.band_dq, -2048);
    EXPECT_EQ(s.first_row, 300 - 64);
    EXPECT_EQ(s.first_column, 200 - 64);

    // A camera in cell (0, 0) starts its march across the wrapped edges.
    const int first[4][2] = {{448, 448}, {64, 448}, {64, 64}, {448, 64}};
    const int headings[4] = {0, 900, 1800, 2700};
    for (int i = 0; i < 4; ++i) {
        place_camera(5, 2040, 20000, headings[i], 128);
        s = pilot_march_start();
        EXPECT_EQ(s.first_row, first[i][0]) << headings[i];
        EXPECT_EQ(s.first_column, first[i][1]) << headings[i];
        // The band step is the sample step turned a quarter.
        EXPECT_EQ(s.band_dp, s.sample_dq);
        EXPECT_EQ(s.band_dq, -s.sample_dp);
    }
}

TEST(RenderPilotView, FlatWorldHasOneHorizonRow) {
    fresh_pilot_screen();
    std::memset(altitude_map, 50, sizeof altitude_map);
    std::memset(shading_map, 77, sizeof shading_map);
    // K = 20000 - 6400; the farthest band lies 64 * 2048 + 1024 ahead at heading 0.
    place_camera(250 * 2048 + 1024, 250 * 2048 + 1024, 20000, 0, 128);
    const int horizon = 13600 * 240 / 132096 + 100;
    ASSERT_EQ(horizon, 124);

    // The very first frame blends from the start buffers' row 0 and colour 0.
    render_pilot_view();
    for (int x = 0; x < 320; ++x)
        for (int y = 0; y < 200; ++y) {
            const int expected = y < horizon ? y * 77 / horizon : 77;
            ASSERT_EQ(back_page_pixel(x, y), expected) << x << "," << y;
        }
    for (int x = 0; x < 320; ++x) {
        EXPECT_EQ(view.columns[x].y, 200);
        EXPECT_EQ(view.prev_columns[x].y, 200);
        EXPECT_EQ(view.prev_columns[x].colour, 77);
    }

    // Later frames start from row 200: the sky stays colour 0.
    render_pilot_view();
    for (int x = 0; x < 320; ++x)
        for (int y = 0; y < 200; ++y)
            ASSERT_EQ(back_page_pixel(x, y), y < horizon ? 0 : 77) << x << "," << y;
}

TEST(RenderPilotView, MatchesTheLiteralMarchEverywhere) {
    fresh_pilot_screen();
    make_test_world(2024);
    PilotReferenceCoverage coverage;
    for (const SweepCamera& camera : camera_sweep()) {
        place_sweep_camera(camera);
        // The very first frame, then one that starts from the first one's buffers.
        for (ColumnEntry& c : view.columns)
            c = {0, 0};
        for (ColumnEntry& c : view.prev_columns)
            c = {0, 0};
        ASSERT_TRUE(frame_matches_reference(coverage)) << "first frame, " << describe(camera);
        ASSERT_TRUE(frame_matches_reference(coverage)) << "later frame, " << describe(camera);
    }
    // The frames above did meet each of the march's special cases.
    EXPECT_GT(coverage.behind, 0);
    EXPECT_GT(coverage.cut_at_left, 0);
    EXPECT_GT(coverage.right_stops, 0);
    EXPECT_GT(coverage.backwards, 0);
    EXPECT_GT(coverage.wide, 0);
    EXPECT_GT(coverage.steep, 0);
}

TEST(RenderPilotView, MatchesTheLiteralMarchInFlight) {
    // A flight through the frame loop's own motion step: turning, climbing, sinking,
    // changing the field size, and a map-view pause that leaves the buffers alone.
    fresh_pilot_screen();
    make_test_world(77);
    start_test_flight();
    PilotReferenceCoverage coverage;
    for (int frame = 0; frame < TEST_FLIGHT_FRAMES; ++frame) {
        test_flight_step(frame);
        ASSERT_TRUE(frame_matches_reference(coverage)) << "frame " << frame;
    }
}

// Altitudes far outside the flight band and a depth beyond the field-size key's
// cycle take the 64-bit path; their pictures follow the same rules.
TEST(RenderPilotView, CamerasFarOutsideTheFlightBandStillMatch) {
    fresh_pilot_screen();
    make_test_world(9);
    PilotReferenceCoverage coverage;
    const int32_t altitudes[] = {INT32_MAX, INT32_MIN, 7999999, 8000000, -7999999,
                                 -8000000,  -100000,   0,       20000,   40832};
    for (int32_t z : altitudes)
        for (int32_t heading : {0, 449, 1000, 2250})
            for (int32_t field : {64, 256, 600}) {
                place_camera(123456, 654321, z, heading, field);
                ASSERT_TRUE(frame_matches_reference(coverage))
                    << "altitude " << z << " heading " << heading << " field " << field;
                ASSERT_TRUE(frame_matches_reference(coverage))
                    << "altitude " << z << " heading " << heading << " field " << field;
            }
}

// Depths beyond the field-size key's cycle that still take the 32-bit march, with the
// filler painting each band at once (too many bands to keep for the frame's end); far
// bands there have samples closer than a column apart.
TEST(RenderPilotView, DeepFieldsOnTheNarrowPathMatch) {
    fresh_pilot_screen();
    make_test_world(31);
    PilotReferenceCoverage coverage;
    for (int32_t field : {320, 512})
        for (int32_t heading : {0, 449, 700, 1350, 2000, 2800, 3500})
            for (bool high : {false, true}) {
                place_camera(523001, 300777, high ? ALTITUDE_CEILING : 128 * 120 + GROUND_CLEARANCE,
                             heading, field);
                ASSERT_TRUE(frame_matches_reference(coverage))
                    << "field " << field << " heading " << heading;
                ASSERT_TRUE(frame_matches_reference(coverage))
                    << "field " << field << " heading " << heading;
            }
}
