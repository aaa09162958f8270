// A scripted flight through the real program on the headless host: every key
// and the mouse, each pass checked against what the frame loop order implies.
// Keys given at the retrace of pass n are drained after that pass's flip, so
// their rates move the camera from pass n + 1 on.
#include "machine/screen.h"
#include "palette/palette_effects.h"
#include "palette/palette_set.h"
#include "shell/autopilot.h"
#include "shell/commands.h"
#include "shell/flight_state.h"
#include "shell/program.h"
#include "support/test_support.h"
#include "views/view_state.h"
#include "world/genesis.h"
#include "world/world_maps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr uint8_t FLAT_COLOUR = 20;                 // every cell's shading value
constexpr int32_t START_Z = 128 * 20 + 11024;       // 13584
constexpr int32_t GRAVITY_TARGET = 128 * 20 + 3024; // 5584
constexpr int32_t GROUND = 3024;                    // height 0 everywhere

constexpr int UP = -0x48, DOWN = -0x50, LEFT = -0x4B, RIGHT = -0x4D, CENTRE = -0x4C;

struct Input {
    std::vector<int> keys;          // codes; a negative value is 0 then that scan code
    int mouse_x = -1, mouse_y = -1; // screen position to move the mouse to
};

// What the program shows and holds at the end of a pass.
struct Snapshot {
    FlightState f;
    int32_t cam_x, cam_y, cam_z, heading, field_size, half_field;
    AutopilotTimers timers;
    int applied;
    uint8_t sky_source;
    uint8_t shown_cross;    // displayed pixel on the sight's left arm
    uint8_t shown_top_left; // displayed pixel (0, 0): sky in the pilot view
    bool dac_is_builtin[PALETTE_COUNT];
};

std::map<uint32_t, Input> script;
std::vector<Snapshot> passes;

void on_retrace(uint32_t n) {
    const auto it = script.find(n);
    if (it == script.end())
        return;
    press_script_keys(it->second.keys);
    if (it->second.mouse_x >= 0)
        headless_set_mouse(2 * it->second.mouse_x, it->second.mouse_y);
}

void flatten_world() {
    std::memset(altitude_map, 0, sizeof altitude_map);
    std::memset(shading_map, FLAT_COLOUR, sizeof shading_map);
}

void record_pass() {
    Snapshot s;
    s.f = flight;
    s.cam_x = view.cam_x;
    s.cam_y = view.cam_y;
    s.cam_z = view.cam_z;
    s.heading = view.heading;
    s.field_size = view.field_size;
    s.half_field = view.half_field;
    s.timers = autopilot_timers;
    s.applied = applied_selection;
    s.sky_source = sky_source;
    std::vector<uint8_t> shown(PICTURE_PIXELS);
    vga_displayed_indices(shown.data());
    s.shown_cross = shown[100 * 320 + 145];
    s.shown_top_left = shown[0];
    uint8_t dac[768];
    vga_dac_contents(dac);
    for (int p = 0; p < PALETTE_COUNT; ++p) {
        Palette want;
        compute_palette(p, want);
        bool same = true;
        for (int i = 0; i < 768; ++i)
            same &= (want.rgb[i] & 63) == dac[i];
        s.dac_is_builtin[p] = same;
    }
    passes.push_back(s);
}

} // namespace

TEST(FlightScript, EveryKeyAndTheMouseThroughTheFrameLoop) {
    HeadlessConfig config;
    config.mouse_available = true;
    fresh_program(config);
    external_map_name = "/nonexistent-corvanta-dir/MAP.PCX";
    world_seed_override = 4321;
    constexpr uint32_t L = 60; // gravity runs in passes 20 to L - 1
    script = {
        {1, {{'a'}}},                // autopilot off for a predictable flight
        {2, {{'+', '+', '+', '+'}}}, // -1024 before the next motion step
        {3, {{'-'}}},
        {4, {{UP, UP}}},
        {6, {{DOWN}}},
        {7, {{RIGHT, RIGHT, RIGHT}}},
        {8, {{LEFT}}},
        {9, {{CENTRE}}}, // stops and hangs in the air
        {10, {{'f'}}},
        {11, {{'F'}}},
        {12, {{'f'}}},
        {13, {{'f'}}},
        {14, {{'f'}}},
        {15, {{'j'}}},
        {16, {{}, 160, 0}},      // mouse to the top: descends, sign flipped
        {18, {{'x'}}},           // any key hides the cross
        {19, {{'J'}, 173, 101}}, // sign back, then the mouse steers
        {20, {{CENTRE, 'g'}}},   // gravity on, at rest
        {L, {{'G'}}},
        {L + 1, {{'a'}}}, // autopilot for one step
        {L + 2, {{'A'}}},
        {L + 3, {{'p'}}},
        {L + 5, {{'m'}}},
        {L + 7, {{'M'}}},
        {L + 8, {{'c', 'r', 's'}}},
        {L + 9, {{'p'}}},
        {L + 11, {{27, '+'}}}, // Escape, and the "+" still counts
    };
    passes.clear();
    headless_on_retrace(on_retrace);
    int code;
    {
        ConsoleCapture cap;
        code = run_program_observed(flatten_world, record_pass);
    }
    headless_on_retrace(nullptr);

    EXPECT_EQ(code, 0);
    ASSERT_EQ(passes.size(), L + 11) << "Escape ends the loop after its own pass";
    EXPECT_EQ(frame_count, L + 11);
    auto at = [](uint32_t n) -> const Snapshot& { return passes[n - 1]; };
    // Pass 1 moved with the start values, then "a" switched the autopilot off.
    EXPECT_FALSE(at(1).f.autopilot_on);
    EXPECT_EQ(at(1).cam_x, 8192);
    EXPECT_EQ(at(1).cam_y, 8192 - 2000);
    EXPECT_EQ(at(1).cam_z, START_Z);
    EXPECT_EQ(at(1).timers.action_timer, 200) << "the autopilot did not run in pass 1";
    EXPECT_EQ(at(1).f.prev_cell_x, 4);
    EXPECT_EQ(at(1).f.prev_cell_y, 4);
    EXPECT_EQ(at(1).applied, 4);
    EXPECT_TRUE(at(1).dac_is_builtin[4]);
    EXPECT_EQ(at(1).shown_top_left, 0) << "pilot view: sky";

    // Four "+" in one frame, then a "-".
    EXPECT_EQ(at(2).f.speed, -3024);
    EXPECT_EQ(at(2).cam_y, 8192 - 4000);
    EXPECT_EQ(at(3).cam_y, 8192 - 4000 - 3024);
    EXPECT_EQ(at(3).f.speed, -2768);
    EXPECT_EQ(at(4).cam_y, WORLD_SIZE + 8192 - 4000 - 3024 - 2768) << "wrapped across y = 0";

    // Up twice: +128 per frame from pass 5; down once: +64 from pass 7.
    EXPECT_EQ(at(4).f.climb_rate, 128);
    EXPECT_EQ(at(5).cam_z, START_Z + 128);
    EXPECT_EQ(at(6).cam_z, START_Z + 256);
    EXPECT_EQ(at(6).f.climb_rate, 64);
    EXPECT_EQ(at(7).cam_z, START_Z + 320);

    // Right three times, left once: the heading turns 15, then 10 per frame.
    EXPECT_EQ(at(7).f.turn_rate, 15);
    EXPECT_EQ(at(8).heading, 15);
    EXPECT_EQ(at(8).f.turn_rate, 10);
    EXPECT_EQ(at(9).heading, 25);

    // Keypad centre: everything stops from pass 10 on.
    EXPECT_EQ(at(9).f.speed, 0);
    EXPECT_EQ(at(9).f.turn_rate, 0);
    EXPECT_EQ(at(9).f.climb_rate, 0);
    for (uint32_t n = 10; n <= 15; ++n) {
        EXPECT_EQ(at(n).cam_x, at(9).cam_x) << n;
        EXPECT_EQ(at(n).cam_y, at(9).cam_y) << n;
        EXPECT_EQ(at(n).cam_z, at(9).cam_z) << n;
        EXPECT_EQ(at(n).heading, 25) << n;
    }

    // Five field-size presses, one per frame.
    const int sizes[] = {192, 256, 64, 128, 192};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(at(10 + i).field_size, sizes[i]);
        EXPECT_EQ(at(10 + i).half_field, sizes[i] / 2);
    }

    // "j" flips the climb sign: the mouse at the top now descends at 1250.
    EXPECT_EQ(at(15).f.mouse_y_sign, -1);
    EXPECT_TRUE(at(16).f.mouse_moved);
    EXPECT_EQ(at(16).f.climb_rate, -1250);
    EXPECT_EQ(at(16).f.turn_rate, 0);
    EXPECT_NE(at(16).shown_cross, 255) << "pass 16 drew before the mouse moved";
    EXPECT_EQ(at(17).cam_z, at(16).cam_z - 1250);
    EXPECT_EQ(at(17).shown_cross, 255) << "the sight shows while the mouse rests";
    EXPECT_TRUE(at(17).f.mouse_moved);
    EXPECT_EQ(at(18).shown_cross, 255);
    EXPECT_FALSE(at(18).f.mouse_moved) << "a key hides the cross";
    EXPECT_NE(at(19).shown_cross, 255);
    EXPECT_EQ(at(18).cam_z, at(16).cam_z - 2500) << "the key left the climb rate alone";

    // "J" and a move in the same frame: the mouse steers with the sign restored.
    EXPECT_EQ(at(19).f.mouse_y_sign, 1);
    EXPECT_EQ(at(19).f.turn_rate, 1);
    EXPECT_EQ(at(19).f.climb_rate, -1);

    // Gravity from pass 20, at rest: 128 per frame down to the shading map's target.
    EXPECT_TRUE(at(20).f.gravity_on);
    int32_t z = at(19).cam_z - 1; // pass 20's motion used climb -1
    for (uint32_t n = 20; n < L; ++n) {
        z = z - 128 > GRAVITY_TARGET ? z - 128 : GRAVITY_TARGET;
        EXPECT_EQ(at(n).cam_z, z) << n;
        EXPECT_EQ(at(n).f.climb_rate, 0) << n;
    }
    EXPECT_EQ(at(L - 1).cam_z, GRAVITY_TARGET) << "reached and kept";
    EXPECT_GT(GRAVITY_TARGET, GROUND);
    EXPECT_FALSE(at(L).f.gravity_on);

    // One autopilot step, then off: its counters freeze at 199, 39, 599.
    EXPECT_TRUE(at(L + 1).f.autopilot_on);
    for (uint32_t n = L + 1; n <= L + 10; ++n) {
        EXPECT_EQ(at(n).timers.action_timer, 199) << n;
        EXPECT_EQ(at(n).timers.turn_timer, 39) << n;
        EXPECT_EQ(at(n).timers.palette_timer, 599) << n;
    }
    EXPECT_FALSE(at(L + 2).f.autopilot_on);

    // "p": the selection changes at once, the DAC after the next flip.
    EXPECT_EQ(at(L + 3).f.palette_selection, 5);
    EXPECT_EQ(at(L + 3).applied, 4);
    EXPECT_EQ(at(L + 4).applied, 5);
    EXPECT_TRUE(at(L + 4).dac_is_builtin[5]);

    // "m" at selection 5: the map view, the palette kept; "M" back.
    EXPECT_TRUE(at(L + 5).f.map_view_on);
    EXPECT_EQ(at(L + 5).f.palette_selection, 5);
    EXPECT_EQ(at(L + 6).shown_top_left, FLAT_COLOUR) << "map view: the shading map";
    EXPECT_EQ(at(L + 7).shown_top_left, FLAT_COLOUR);
    EXPECT_FALSE(at(L + 7).f.map_view_on);
    EXPECT_EQ(at(L + 8).shown_top_left, 0);

    // The effect keys change the DAC only; the next "p" writes palette 0 in full.
    EXPECT_EQ(at(L + 8).sky_source, 1);
    EXPECT_FALSE(at(L + 8).dac_is_builtin[5]);
    EXPECT_EQ(at(L + 8).applied, 5);
    EXPECT_EQ(at(L + 8).f.palette_selection, 5);
    EXPECT_EQ(at(L + 9).f.palette_selection, 0);
    EXPECT_TRUE(at(L + 10).dac_is_builtin[0]);

    // Escape then "+": the speed still changed, and no pass followed.
    EXPECT_TRUE(at(L + 11).f.quit_requested);
    EXPECT_EQ(at(L + 11).f.speed, -256);
    EXPECT_EQ(bios_get_video_mode(), 0x03);
}
