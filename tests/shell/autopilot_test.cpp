// Gravity and the autopilot: the three countdowns, the draws they take from the
// shared generator and in which order, and the sinking towards the target.
#include "shell/autopilot.h"
#include "shell/commands.h"
#include "shell/flight_state.h"
#include "support/test_support.h"
#include "views/view_state.h"
#include "world/random.h"
#include "world/world_maps.h"

#include <gtest/gtest.h>

namespace {

// Puts program and flight in a known state before each scenario. fresh_program also leaves
// rand15_seed at 1, which the tests rely on when they expect that nothing was drawn. With palette
// selection 4 a view switch takes no draw of its own; tests that need that draw set another
// selection afterwards.
void start_flight() {
    fresh_program();
    flight = FlightState{};
    flight.speed = START_SPEED;
    flight.palette_selection = 4;
    flight.autopilot_on = true;
    flight.mouse_y_sign = 1;
}

// One value of draw(n) from a raw rand15 value.
int32_t scaled(uint32_t raw, uint32_t n) {
    // Maps a raw value of 0 to 32767 onto 0 to n - 1 by a multiply and a shift: raw 16384 with n =
    // 10 gives 163840 >> 15 = 5, and the largest raw value with n = 100 gives 99. The product fits
    // 32 bits for the values of n used here, at most 1000.
    return static_cast<int32_t>((raw * n) >> 15);
}

} // namespace

TEST(Autopilot, TimersStartAndResetTo200_40_600) {
    fresh_program();
    EXPECT_EQ(autopilot_timers.action_timer, 200);
    EXPECT_EQ(autopilot_timers.turn_timer, 40);
    EXPECT_EQ(autopilot_timers.palette_timer, 600);
    // Values other than the starting ones, in the order action, turn, palette, so that the checks
    // below prove the reset and not the start.
    autopilot_timers = {3, 2, 1};
    reset_autopilot();
    EXPECT_EQ(autopilot_timers.action_timer, 200);
    EXPECT_EQ(autopilot_timers.turn_timer, 40);
    EXPECT_EQ(autopilot_timers.palette_timer, 600);
}

// Turn on step 41, action on step 201, palette on step 601 and then every 601.
TEST(Autopilot, CountdownsRunOutOnTheStepAfterReachingZero) {
    start_flight();
    flight.turn_rate = 99; // a value no turn decision makes
    // The turn timer starts at 40 and is down to 0 after these steps. Reaching 0 does not act yet;
    // the step that finds it at 0 does.
    for (int step = 1; step <= 40; ++step)
        run_autopilot();
    EXPECT_EQ(rand15_seed, 1u) << "no draw in the first 40 steps";
    EXPECT_EQ(autopilot_timers.turn_timer, 0);
    EXPECT_EQ(flight.turn_rate, 99);

    run_autopilot(); // step 41: draw(16) for the timer, draw(20) for the turn
    // The expected values come from replaying the generator from its starting seed. The order of
    // the two draws matters: the timer's reload takes the first, the turn the second.
    srand15(1);
    const int32_t reload = static_cast<int32_t>(rand15_below(16));
    const int32_t t = static_cast<int32_t>(rand15_below(20));
    EXPECT_EQ(autopilot_timers.turn_timer, reload);
    EXPECT_EQ(flight.turn_rate, t == 0 ? 15 : (t == 1 ? -15 : 0));
    // 200 less the 41 steps made so far; the turn decision does not touch the action timer.
    EXPECT_EQ(autopilot_timers.action_timer, 159);

    for (int step = 42; step <= 200; ++step)
        run_autopilot();
    EXPECT_EQ(autopilot_timers.action_timer, 0);
    EXPECT_EQ(flight.speed, START_SPEED) << "turn decisions leave the speed alone";
    EXPECT_EQ(flight.climb_rate, 0);
    EXPECT_FALSE(flight.map_view_on);

    run_autopilot(); // step 201: the first action
    // The reload is 101 plus a draw below 100, hence 101 to 200.
    EXPECT_GE(autopilot_timers.action_timer, 101);
    EXPECT_LE(autopilot_timers.action_timer, 200);

    for (int step = 202; step <= 600; ++step)
        run_autopilot();
    EXPECT_EQ(autopilot_timers.palette_timer, 0);
    // Read just before step 601, because the actions since step 201 may have switched the view or
    // changed the selection, and the expected result depends on both.
    const int32_t selection = flight.palette_selection;
    const bool in_map = flight.map_view_on;
    run_autopilot(); // step 601
    EXPECT_EQ(autopilot_timers.palette_timer, 600);
    EXPECT_EQ(flight.palette_selection, in_map ? selection : (selection + 1) % 6);

    // The reload to 600 took step 601 itself, so 600 more steps bring the timer to 0 at step 1201
    // and the next palette step comes on 1202: a period of 601. The timer must not be seen below 0
    // on the way.
    for (int step = 602; step <= 1201; ++step) {
        EXPECT_NE(autopilot_timers.palette_timer, -1);
        run_autopilot();
    }
    EXPECT_EQ(autopilot_timers.palette_timer, 0) << "the next period ends on step 1202";
    run_autopilot();
    EXPECT_EQ(autopilot_timers.palette_timer, 600);
}

TEST(Autopilot, PaletteStepsWrapAndPauseInTheMapView) {
    struct Case {
        int32_t selection;
        bool map_view;
        int32_t expected;
    };
    // Selection 5 wraps to 0. In the map view the selection stays, but the timer is still
    // reloaded, so the pause does not pile up palette steps for later.
    const Case cases[] = {{4, false, 5}, {5, false, 0}, {0, false, 1}, {4, true, 4}, {2, true, 2}};
    for (const Case& c : cases) {
        start_flight();
        // The action and turn timers are far from running out, so whatever changes in this one
        // step comes from the palette timer.
        autopilot_timers = {1000, 1000, 0};
        flight.palette_selection = c.selection;
        flight.map_view_on = c.map_view;
        run_autopilot();
        EXPECT_EQ(flight.palette_selection, c.expected) << c.selection << " map " << c.map_view;
        EXPECT_EQ(autopilot_timers.palette_timer, 600);
        EXPECT_EQ(flight.map_view_on, c.map_view);
        EXPECT_EQ(rand15_seed, 1u) << "the palette step draws nothing";
    }
}

// Every action from many seeds, checked against the raw draws in their order:
// reload, kind, then the cruise speed or the view switch's own draw.
TEST(Autopilot, ActionsTakeTheirDrawsInOrder) {
    bool seen[10] = {};
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        // Selection 2 makes a view switch draw a new selection and 4 does not, so both paths of
        // action 4 are covered.
        for (int32_t selection : {2, 4}) {
            start_flight();
            autopilot_timers = {0, 1000, 1000};
            flight.palette_selection = selection;
            flight.climb_rate = 7;
            flight.turn_rate = 3;
            flight.mouse_moved = true;
            srand15(seed);
            // The draws are taken ahead from the same seed, and the seed is kept after the second
            // and after the third. Comparing the final seed with these shows how many draws the
            // action took, not only that its values were right. r3 is used just by the actions
            // that take a third draw.
            const uint32_t r1 = rand15(), r2 = rand15();
            const uint32_t after_two = rand15_seed;
            const uint32_t r3 = rand15();
            const uint32_t after_three = rand15_seed;
            srand15(seed);
            run_autopilot();

            const int32_t a = scaled(r2, 10);
            seen[a] = true;
            EXPECT_EQ(autopilot_timers.action_timer, 101 + scaled(r1, 100));
            EXPECT_FALSE(flight.mouse_moved);
            EXPECT_EQ(flight.turn_rate, 3);
            int32_t speed = START_SPEED, climb = 7, palette = selection;
            bool map_view = false;
            uint32_t seed_after = after_two;
            // Draws 0 to 4 are one action each. The other five, 5 to 9, all set the cruise, which
            // therefore comes up in about half of the cases.
            switch (a) {
            case 0:
                speed += 1024;
                break;
            case 1:
                speed -= 1024;
                break;
            case 2:
                climb += 128;
                break;
            case 3:
                climb -= 128;
                break;
            case 4:
                map_view = true;
                if (selection == 2) {
                    // 4 plus a draw below 2, so the selection becomes 4 or 5, at the cost of the
                    // third draw.
                    palette = 4 + scaled(r3, 2);
                    seed_after = after_three;
                }
                break;
            default:
                // The draw is 0 to 999, so the speed lies between -2001 and -3000. Cruise sets
                // speed and climb rate outright, where actions 0 to 3 add to what is there.
                speed = -2001 - scaled(r3, 1000);
                climb = -128;
                seed_after = after_three;
                EXPECT_LE(speed, -2001);
                EXPECT_GE(speed, -3000);
                break;
            }
            EXPECT_EQ(flight.speed, speed) << "seed " << seed << " action " << a;
            EXPECT_EQ(flight.climb_rate, climb) << "seed " << seed << " action " << a;
            EXPECT_EQ(flight.map_view_on, map_view) << "seed " << seed << " action " << a;
            EXPECT_EQ(flight.palette_selection, palette) << "seed " << seed << " action " << a;
            EXPECT_EQ(rand15_seed, seed_after) << "seed " << seed << " action " << a;
        }
    }
    // The expectations above check just the actions that came up, so this makes sure that the
    // seeds reached all ten.
    for (int a = 0; a < 10; ++a)
        EXPECT_TRUE(seen[a]) << "action " << a << " never drawn";
}

TEST(Autopilot, TurnDecisionsTakeTwoDraws) {
    int turns[3] = {}; // right, left, straight
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        start_flight();
        autopilot_timers = {1000, 0, 1000};
        // No decision yields 99, so a turn rate left untouched would show.
        flight.turn_rate = 99;
        srand15(seed);
        const uint32_t r1 = rand15(), r2 = rand15();
        const uint32_t after = rand15_seed;
        srand15(seed);
        run_autopilot();
        const int32_t t = scaled(r2, 20);
        // One value in twenty turns right, one turns left, and the other eighteen fly straight,
        // which also sets an earlier turn rate back to 0.
        const int32_t expected = t == 0 ? 15 : (t == 1 ? -15 : 0);
        ++turns[t == 0 ? 0 : (t == 1 ? 1 : 2)];
        EXPECT_EQ(autopilot_timers.turn_timer, scaled(r1, 16)) << "seed " << seed;
        EXPECT_EQ(flight.turn_rate, expected) << "seed " << seed;
        EXPECT_EQ(rand15_seed, after) << "seed " << seed;
    }
    EXPECT_GT(turns[0], 0);
    EXPECT_GT(turns[1], 0);
    // Straight flight should come up about nine times as often as both turns together; the check
    // asks just for more, so it does not hang on the exact counts.
    EXPECT_GT(turns[2], turns[0] + turns[1]);
}

// All three countdowns running out in one step: the action's draws come first.
TEST(Autopilot, ActionDrawsComeBeforeTurnDraws) {
    bool cruise_seen = false, other_seen = false;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        start_flight();
        autopilot_timers = {0, 0, 0};
        flight.palette_selection = 4; // a view switch then draws nothing more
        srand15(seed);
        const uint32_t r1 = rand15(), r2 = rand15();
        // A cruise takes a third draw for its speed, which moves the turn's two draws from third
        // and fourth to fourth and fifth. The replay has to skip that value or it would predict
        // the wrong turn.
        const bool cruise = scaled(r2, 10) >= 5;
        if (cruise)
            rand15(); // the cruise speed
        const uint32_t t1 = rand15(), t2 = rand15();
        (cruise ? cruise_seen : other_seen) = true;
        srand15(seed);
        run_autopilot();
        EXPECT_EQ(autopilot_timers.action_timer, 101 + scaled(r1, 100)) << "seed " << seed;
        EXPECT_EQ(autopilot_timers.turn_timer, scaled(t1, 16)) << "seed " << seed;
        const int32_t t = scaled(t2, 20);
        EXPECT_EQ(flight.turn_rate, t == 0 ? 15 : (t == 1 ? -15 : 0)) << "seed " << seed;
        EXPECT_EQ(autopilot_timers.palette_timer, 600);
    }
    // Both lengths of the action's draw sequence must have occurred, or the order would be proved
    // for one of them alone.
    EXPECT_TRUE(cruise_seen && other_seen);
}

TEST(Gravity, SinksByStepsToTheTargetAndJumpsUpToIt) {
    fresh_program();
    flight = FlightState{};
    flight.prev_cell_x = 7;
    flight.prev_cell_y = 300;
    // The cell index is prev_cell_x * 512 + prev_cell_y, with x as the row.
    shading_map[7 * 512 + 300] = 10;   // target 128 * 10 + 3024 = 4304
    altitude_map[7 * 512 + 300] = 200; // not the map gravity reads
    view.cam_x = 100 << 11;            // nor the cell the camera is in now
    view.cam_y = 100 << 11;
    view.cam_z = 4304 + 1000;
    flight.climb_rate = 55;
    // From 5304 each call takes off 128, down to 4408 after seven. Another full step would give
    // 4280, below the target, so the height stops at 4304 and stays there.
    const int32_t expected[] = {5176, 5048, 4920, 4792, 4664, 4536, 4408, 4304, 4304, 4304};
    for (int32_t z : expected) {
        apply_gravity();
        EXPECT_EQ(view.cam_z, z);
    }
    EXPECT_EQ(flight.climb_rate, 55) << "gravity leaves the climb rate alone";

    // Below the target there are no steps: one call lifts the camera straight to it, whether 1 or
    // tens of thousands are missing.
    view.cam_z = 4304 - 1;
    apply_gravity();
    EXPECT_EQ(view.cam_z, 4304);
    view.cam_z = -50000;
    apply_gravity();
    EXPECT_EQ(view.cam_z, 4304);
    // Exactly one step above the target lands on it without the limit being needed.
    view.cam_z = 4304 + 128;
    apply_gravity();
    EXPECT_EQ(view.cam_z, 4304);
}
