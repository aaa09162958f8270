// Keys and the mouse: the two key tables, case folding, field sizes, the view
// switch's palette draw, and mouse steering.
#include "machine/screen.h"
#include "palette/palette_effects.h"
#include "palette/palette_set.h"
#include "shell/commands.h"
#include "shell/flight_state.h"
#include "support/test_support.h"
#include "views/view_state.h"
#include "world/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <vector>

namespace {

// A flight state with every field distinct from what a key would make of it.
FlightState base_flight() {
    // Speeds are negative, so "+" takes 256 off: -2000 becomes -2256. Selection 2 lets "p" give 3
    // and makes the view switch draw, and mouse_moved starts true so that a key clearing it can be
    // seen.
    FlightState f{};
    f.speed = -2000;
    f.climb_rate = 10;
    f.turn_rate = 20;
    f.palette_selection = 2;
    f.autopilot_on = true;
    f.gravity_on = false;
    f.mouse_y_sign = 1;
    f.map_view_on = false;
    f.mouse_moved = true;
    f.quit_requested = false;
    f.prev_cell_x = 4;
    f.prev_cell_y = 5;
    return f;
}

// Compares field by field without stopping, so one run reports each difference of a case. A field
// added to FlightState needs a line here too, or a key that changes it by mistake goes unnoticed.
void expect_flight_eq(const FlightState& a, const FlightState& e, const char* what) {
    EXPECT_EQ(a.speed, e.speed) << what;
    EXPECT_EQ(a.climb_rate, e.climb_rate) << what;
    EXPECT_EQ(a.turn_rate, e.turn_rate) << what;
    EXPECT_EQ(a.palette_selection, e.palette_selection) << what;
    EXPECT_EQ(a.autopilot_on, e.autopilot_on) << what;
    EXPECT_EQ(a.gravity_on, e.gravity_on) << what;
    EXPECT_EQ(a.mouse_y_sign, e.mouse_y_sign) << what;
    EXPECT_EQ(a.map_view_on, e.map_view_on) << what;
    EXPECT_EQ(a.mouse_moved, e.mouse_moved) << what;
    EXPECT_EQ(a.quit_requested, e.quit_requested) << what;
    EXPECT_EQ(a.prev_cell_x, e.prev_cell_x) << what;
    EXPECT_EQ(a.prev_cell_y, e.prev_cell_y) << what;
}

// One row of the key table: the codes are queued in order, then expect turns a copy of base_flight
// into the state they should leave.
struct KeyCase {
    const char* name;
    std::vector<int> codes; // raw codes as they reach the keyboard buffer
    // A plain function pointer, so the lambdas in the table cannot capture anything; all they need
    // comes through the parameter.
    void (*expect)(FlightState&);
};

// For codes that leave the flight as it was, apart from mouse_moved, which the loop clears for all
// rows.
void nothing(FlightState&) {}

} // namespace

TEST(HandleKeys, EachKeyOfBothTablesChangesOnlyItsField) {
    const KeyCase cases[] = {
        {"escape", {27}, [](FlightState& f) { f.quit_requested = true; }},
        {"plus", {'+'}, [](FlightState& f) { f.speed = -2256; }},
        {"minus", {'-'}, [](FlightState& f) { f.speed = -1744; }},
        {"a", {'a'}, [](FlightState& f) { f.autopilot_on = false; }},
        {"A", {'A'}, [](FlightState& f) { f.autopilot_on = false; }},
        {"g", {'g'}, [](FlightState& f) { f.gravity_on = true; }},
        {"G", {'G'}, [](FlightState& f) { f.gravity_on = true; }},
        {"j", {'j'}, [](FlightState& f) { f.mouse_y_sign = -1; }},
        {"J", {'J'}, [](FlightState& f) { f.mouse_y_sign = -1; }},
        {"p", {'p'}, [](FlightState& f) { f.palette_selection = 3; }},
        {"P", {'P'}, [](FlightState& f) { f.palette_selection = 3; }},
        {"f leaves the flight alone", {'f'}, nothing},
        {"up", {0, 0x48}, [](FlightState& f) { f.climb_rate = 74; }},
        {"down", {0, 0x50}, [](FlightState& f) { f.climb_rate = -54; }},
        {"left", {0, 0x4B}, [](FlightState& f) { f.turn_rate = 15; }},
        {"right", {0, 0x4D}, [](FlightState& f) { f.turn_rate = 25; }},
        {"keypad centre",
         {0, 0x4C},
         [](FlightState& f) { f.speed = f.turn_rate = f.climb_rate = 0; }},
        // Scan codes are not folded: 0 then "h" is no key, 0 then "H" (48h) is up.
        {"0 h", {0, 'h'}, nothing},
        {"0 H", {0, 'H'}, [](FlightState& f) { f.climb_rate = 74; }},
        {"0 m", {0, 'm'}, nothing},
        {"0 escape", {0, 27}, nothing},
        {"0 plus", {0, '+'}, nothing},
        {"home", {0, 0x47}, nothing},
        // Plain "H" folds to "h", which has no command; "M" folds to "m".
        {"H", {'H'}, nothing},
        {"M",
         {'M'},
         [](FlightState& f) {
             f.map_view_on = true;
             // A marker, not a real selection: the switch draws 4 or 5, so the loop accepts either
             // and then takes over the value it found.
             f.palette_selection = -1;
         }},
        // Only A..Z fold: 11 and 13 would become "+" and "-" under a blanket | 20h.
        {"code 11", {11}, nothing},
        {"code 13", {13}, nothing},
        {"code 0xE1", {0xE1}, nothing},
        {"z", {'z'}, nothing},
        {"space", {' '}, nothing},
        {"several keys",
         {'+', '+', '+', '+', 0, 0x48, 'g', 'G', 'j'},
         [](FlightState& f) {
             // Four presses of "+" take 4 * 256 = 1024 off -2000. The "g" and "G" cancel out,
             // which is why gravity is not mentioned, and the pair 0, 48h in the middle must be
             // read as one key.
             f.speed = -3024;
             f.climb_rate = 74;
             f.mouse_y_sign = -1;
         }},
        {"escape then plus",
         {27, '+'},
         [](FlightState& f) {
             // Escape just sets the request. The keys behind it in the buffer are still carried
             // out in the same call.
             f.quit_requested = true;
             f.speed = -2256;
         }},
    };
    for (const KeyCase& c : cases) {
        // A fresh program for each row puts back the field size and the generator, so no row
        // depends on the one before.
        fresh_program();
        flight = base_flight();
        for (int code : c.codes)
            headless_press(static_cast<uint8_t>(code));
        // The expected state is built from its own copy of the base, not from the live flight, so
        // that a wrong change cannot slip into the expectation.
        FlightState expected = base_flight();
        expected.mouse_moved = false; // every key clears it, with or without a command
        c.expect(expected);
        handle_keys();
        if (expected.palette_selection == -1) {
            // The view switch from selection 2 draws 4 or 5.
            EXPECT_TRUE(flight.palette_selection == 4 || flight.palette_selection == 5) << c.name;
            // With the drawn selection taken over, the comparison below still covers all the other
            // fields.
            expected.palette_selection = flight.palette_selection;
        }
        expect_flight_eq(flight, expected, c.name);
        EXPECT_FALSE(key_waiting()) << c.name << ": the buffer is drained";
        // The field size lives in the view and not in the flight state, so it is checked apart:
        // "f" goes from 128 to 192, and the rest must leave 128.
        EXPECT_EQ(view.field_size, c.codes[0] == 'f' ? 192 : 128) << c.name;
    }
}

// The flag is cleared by reading a key, not by calling handle_keys: with an empty buffer it must
// survive.
TEST(HandleKeys, NoKeyLeavesMouseMovedSet) {
    fresh_program();
    flight = base_flight();
    handle_keys();
    EXPECT_TRUE(flight.mouse_moved);
}

TEST(HandleKeys, FieldSizeCyclesAndKeepsHalfField) {
    fresh_program();
    EXPECT_EQ(view.field_size, 128);
    EXPECT_EQ(view.half_field, 64);
    // The cycle is 128, 192, 256, 64 and round again. The fifth press passes the starting size, so
    // the wrap is covered, and half_field has to follow at each press.
    const int sizes[] = {192, 256, 64, 128, 192};
    const int halves[] = {96, 128, 32, 64, 96};
    for (int i = 0; i < 5; ++i) {
        // Small and capital letters take turns, so both must step the same cycle.
        headless_press(i % 2 ? 'F' : 'f');
        handle_keys();
        EXPECT_EQ(view.field_size, sizes[i]) << "press " << i + 1;
        EXPECT_EQ(view.half_field, halves[i]) << "press " << i + 1;
    }
}

TEST(HandleKeys, PaletteKeyWrapsFromFiveToZero) {
    fresh_program();
    flight = base_flight();
    flight.palette_selection = 5;
    headless_press('p');
    handle_keys();
    EXPECT_EQ(flight.palette_selection, 0);
}

TEST(ToggleMapView, DrawsOnlyWhenTheSelectionIsNeitherFourNorFive) {
    struct Case {
        int selection;
        bool draws;
    };
    const Case cases[] = {{0, true}, {1, true}, {2, true}, {3, true}, {4, false}, {5, false}};
    for (const Case& c : cases) {
        // Several seeds, because with a single one a fixed result of 4 or 5 could match the draw
        // by chance.
        for (uint32_t seed : {1u, 2u, 77u, 12345u}) {
            fresh_program();
            flight = base_flight();
            flight.palette_selection = c.selection;
            srand15(seed);
            // What one draw(2) from this seed gives, and the state after it.
            const int32_t drawn = 4 + static_cast<int32_t>(rand15_below(2));
            const uint32_t after_one_draw = rand15_seed;
            // The trial draw above moved the generator on, so it is seeded again and the key
            // starts from the same state.
            srand15(seed);
            const uint32_t before = rand15_seed;
            headless_press('m');
            handle_keys();
            EXPECT_TRUE(flight.map_view_on);
            EXPECT_EQ(flight.palette_selection, c.draws ? drawn : c.selection)
                << "selection " << c.selection << " seed " << seed;
            // The seed is checked besides the selection: a draw taken and thrown away for
            // selection 4 or 5 would leave the selection right but shift all later draws.
            EXPECT_EQ(rand15_seed, c.draws ? after_one_draw : before)
                << "selection " << c.selection << " seed " << seed;
            // Back to the pilot view: 4 or 5 is kept, no draw.
            const uint32_t before_back = rand15_seed;
            const int32_t kept = flight.palette_selection;
            // Called directly this time, without going through the key buffer; "m" and this call
            // must agree on the view.
            toggle_map_view();
            EXPECT_FALSE(flight.map_view_on);
            EXPECT_EQ(flight.palette_selection, kept);
            EXPECT_EQ(rand15_seed, before_back);
        }
    }
}

TEST(HandleKeys, BothSelectionsComeOutOfTheViewSwitch) {
    fresh_program();
    bool seen[2] = {false, false};
    for (int i = 0; i < 64; ++i) {
        // Set before each call, since the call before left 4 or 5 and the switch would then draw
        // nothing. As the view flips each time, this also covers draws on the way back from the
        // map view.
        flight.palette_selection = i % 4;
        toggle_map_view();
        // Must stop the test on failure, because the selection less 4 is the index into seen on
        // the next line.
        ASSERT_TRUE(flight.palette_selection == 4 || flight.palette_selection == 5);
        seen[flight.palette_selection - 4] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
}

// The palette effect keys act on the DAC and leave the applied selection alone.
TEST(HandleKeys, EffectKeysWorkOnTheDacOnly) {
    fresh_program();
    flight = base_flight();
    flight.palette_selection = 4;
    apply_palette(4);
    // 256 entries of three bytes each, so entry n starts at byte 3 * n.
    uint8_t before[768], after[768];
    vga_dac_contents(before);

    headless_press('s');
    handle_keys();
    vga_dac_contents(after);
    // Bytes 0 to 2 are entry 0, the sky, and bytes 3 to 5 are entry 1: "s" copies the next colour
    // into the sky.
    EXPECT_EQ(after[0], before[3]);
    EXPECT_EQ(after[1], before[4]);
    EXPECT_EQ(after[2], before[5]);
    EXPECT_EQ(sky_source, 1);

    headless_press('C');
    handle_keys();
    vga_dac_contents(after);
    // The three bytes joined by OR are 0 only if each of them is 0.
    EXPECT_EQ(after[0] | after[1] | after[2], 0) << "the cycle blackens the sky";
    // Comparing with the contents from before "s" is still right, because that key changed entry 0
    // and not entry 1.
    EXPECT_EQ(after[3 * 254], before[3]) << "old entry 1 moved to 254";

    const uint32_t seed_before = rand15_seed;
    headless_press('r');
    handle_keys();
    EXPECT_NE(rand15_seed, seed_before) << "the random palette draws";
    // Both selections are checked: applied_selection still names the palette loaded at the start,
    // although the DAC no longer holds its colours.
    EXPECT_EQ(applied_selection, 4);
    EXPECT_EQ(flight.palette_selection, 4);
}

TEST(Mouse, ProbeFindsTheDriverOrLeavesItAlone) {
    HeadlessConfig with;
    with.mouse_available = true;
    fresh_program(with);
    // A position off the centre with buttons held, so that the values read after the probe can
    // only come from the reset.
    headless_set_mouse(101, 57, 3);
    probe_mouse();
    // The reset puts the driver back at its centre before the first read.
    EXPECT_TRUE(mouse.mouse_present);
    EXPECT_EQ(mouse.mouse_x, 160);
    EXPECT_EQ(mouse.mouse_y, 100);
    EXPECT_EQ(mouse.mouse_buttons, 0);
    // Set again because the probe's reset discarded it. The driver counts columns at twice the
    // screen's: 101 / 2 gives 50, while the row is taken as it is.
    headless_set_mouse(101, 57, 3);
    read_mouse();
    EXPECT_EQ(mouse.mouse_x, 50) << "half the driver's column, rounded down";
    EXPECT_EQ(mouse.mouse_y, 57);
    EXPECT_EQ(mouse.mouse_buttons, 3);

    // The default configuration has no mouse. The probe must then leave the state at zero and not
    // take over the driver's centre.
    fresh_program();
    probe_mouse();
    EXPECT_FALSE(mouse.mouse_present);
    EXPECT_EQ(mouse.mouse_x, 0);
    EXPECT_EQ(mouse.mouse_y, 0);

    mouse.mouse_x = 9;
    mouse.steer_y = 3;
    reset_mouse_state();
    EXPECT_EQ(mouse.mouse_x, 0);
    EXPECT_EQ(mouse.steer_y, 0);
    EXPECT_FALSE(mouse.mouse_present);
}

TEST(Mouse, SteeringReplacesTurnAndClimb) {
    struct Case {
        int x, y; // screen position (the driver's column is twice x)
        int sign;
        int32_t turn, climb;
    };
    // The turns fit the distance from column 160 times its own size, divided by 160 and cut
    // towards zero: 13 * 13 / 160 gives 1, 12 * 12 / 160 gives 0. The climbs fit the same square
    // of the distance above row 100, shifted right by 3, which rounds down: row 199 gives -9801 >>
    // 3 = -1226, but with the sign turned 9801 >> 3 = 1225. That is why the two signs are not
    // mirror images.
    const Case cases[] = {
        {173, 100, 1, 1, 0},
        {147, 100, 1, -1, 0},
        {0, 100, 1, -160, 0},
        {319, 100, 1, 158, 0},
        {172, 100, 1, 0, 0},
        {148, 100, 1, 0, 0},
        {160, 101, 1, 0, -1},
        {160, 99, 1, 0, 0},
        {160, 0, 1, 0, 1250},
        {160, 199, 1, 0, -1226},
        {160, 92, 1, 0, 8},
        // After "j" the product changes sign before the shift.
        {160, 0, -1, 0, -1250},
        {160, 101, -1, 0, 0},
        {160, 99, -1, 0, -1},
        {160, 199, -1, 0, 1225},
        {0, 0, -1, -160, -1250},
    };
    for (const Case& c : cases) {
        HeadlessConfig config;
        config.mouse_available = true;
        fresh_program(config);
        flight = base_flight();
        flight.mouse_moved = false;
        flight.mouse_y_sign = c.sign;
        probe_mouse();
        // steer_x and steer_y hold the position last steered by. Set to the centre, they differ
        // from the position of each case, so steer_by_mouse sees a movement.
        mouse.steer_x = 160;
        mouse.steer_y = 100;
        // The odd column checks the halving as well: 2 * x + 1 must still come out as x.
        headless_set_mouse(2 * c.x + 1, c.y);
        steer_by_mouse();
        EXPECT_TRUE(flight.mouse_moved) << c.x << "," << c.y;
        EXPECT_EQ(flight.turn_rate, c.turn) << c.x << "," << c.y << " sign " << c.sign;
        EXPECT_EQ(flight.climb_rate, c.climb) << c.x << "," << c.y << " sign " << c.sign;
        EXPECT_EQ(flight.speed, -2000) << "the mouse never changes the speed";
        // The new position has to be remembered, or a mouse at rest would count as moved on the
        // next call and override the keys.
        EXPECT_EQ(mouse.steer_x, c.x);
        EXPECT_EQ(mouse.steer_y, c.y);
    }
}

TEST(Mouse, RestingMouseKeepsRatesAndFlag) {
    HeadlessConfig config;
    config.mouse_available = true;
    fresh_program(config);
    flight = base_flight();
    flight.mouse_moved = false;
    probe_mouse();
    // With the last steered position equal to the current one nothing has moved, so the rates set
    // by keys must stay.
    mouse.steer_x = mouse.mouse_x;
    mouse.steer_y = mouse.mouse_y;
    steer_by_mouse();
    EXPECT_FALSE(flight.mouse_moved);
    EXPECT_EQ(flight.turn_rate, 20);
    EXPECT_EQ(flight.climb_rate, 10);

    headless_set_mouse(0, 0);
    steer_by_mouse();
    EXPECT_TRUE(flight.mouse_moved);
    // A key hides the cross; the mouse at rest does not bring it back.
    headless_press('x');
    handle_keys();
    EXPECT_FALSE(flight.mouse_moved);
    // A value the mouse did not set: if the resting mouse steered again from the corner, it would
    // be overwritten.
    flight.turn_rate = 33;
    steer_by_mouse();
    EXPECT_FALSE(flight.mouse_moved);
    EXPECT_EQ(flight.turn_rate, 33);

    // Back at the centre both rates become 0.
    headless_set_mouse(320, 100);
    steer_by_mouse();
    EXPECT_TRUE(flight.mouse_moved);
    EXPECT_EQ(flight.turn_rate, 0);
    EXPECT_EQ(flight.climb_rate, 0);
}
