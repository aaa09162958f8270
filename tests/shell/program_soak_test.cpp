// A long flight under key storms and mouse moves on the headless host: it must
// finish, and every frame must keep the flight's invariants. The length comes
// from CORVANTA_SOAK_FRAMES (20,000 by default; CONTRIBUTING.md shows a longer run).
#include "shell/autopilot.h"
#include "shell/commands.h"
#include "shell/flight_state.h"
#include "shell/program.h"
#include "support/test_support.h"
#include "views/view_state.h"
#include "world/world_maps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace {

// The state lives outside the functions because storm and check_frame are plain callbacks that get
// no context to carry it.
struct Soak {
    uint32_t frames = 20000;
    // The fixed seed repeats the same storm on each run with the same standard library, so a
    // failing frame can be reached again.
    std::mt19937 rng{20261222};
    uint64_t violations = 0;
    uint64_t keys_pressed = 0;
    int32_t last_heading_check = 0;
    bool gravity_before = false;
};
Soak soak;

const uint8_t HELP_KEYS[] = {'+', '-', 'a', 'A', 'j', 'J', 'g', 'G', 'p', 'P',
                             'c', 'C', 'r', 'R', 's', 'S', 'm', 'M', 'f', 'F'};
const uint8_t SCANS[] = {0x48, 0x50, 0x4B, 0x4D, 0x4C};

void storm(uint32_t n) {
    // An Escape given at retrace n ends the loop after pass n, which is why the test can demand
    // that frame_count equals soak.frames exactly.
    if (n >= soak.frames) {
        headless_press(27);
        return;
    }
    std::uniform_int_distribution<int> count_of(0, 9);
    int count = count_of(soak.rng);
    // One frame in ten draws a 9 and swaps it for a burst of 0 to 500 keys.
    if (count == 9)
        count = std::uniform_int_distribution<int>(0, 500)(soak.rng);
    for (int i = 0; i < count; ++i) {
        const int kind = std::uniform_int_distribution<int>(0, 9)(soak.rng);
        if (kind < 5) {
            headless_press(HELP_KEYS[soak.rng() % sizeof HELP_KEYS]);
        } else if (kind < 8) {
            headless_press_extended(SCANS[soak.rng() % sizeof SCANS]);
        } else if (kind == 8) {
            headless_press_extended(static_cast<uint8_t>(soak.rng() & 0xFF)); // any scan code
        } else {
            uint8_t code = static_cast<uint8_t>(soak.rng() & 0xFF); // any code but Escape
            // A random Escape would end the flight early and leave frame_count short of
            // soak.frames.
            if (code == 27)
                code = 28;
            headless_press(code);
        }
        ++soak.keys_pressed;
    }
    if (soak.rng() % 7 == 0)
        headless_set_mouse(static_cast<int>(soak.rng() % 640), static_cast<int>(soak.rng() % 200));
}

void check_frame() {
    bool ok = view.heading >= 0 && view.heading <= 3599;
    ok = ok && view.cam_x >= 0 && view.cam_x < WORLD_SIZE && view.cam_y >= 0 &&
         view.cam_y < WORLD_SIZE;
    ok = ok && view.cam_z <= ALTITUDE_CEILING;
    // The motion step limits the altitude by the cell it started from, so the check uses that cell
    // and not the one now under the camera.
    const int cell = map_index(flight.prev_cell_x, flight.prev_cell_y);
    // Keys are read after the camera has moved. If gravity was on at the last check and is off
    // now, this pass still flew under gravity, whose floor comes from the shading map and may lie
    // below the altitude map's. That one frame therefore gets no floor check.
    if (flight.gravity_on)
        ok = ok && view.cam_z >= 128 * shading_map[cell] + GROUND_CLEARANCE;
    else if (!soak.gravity_before)
        ok = ok && view.cam_z >= 128 * altitude_map[cell] + GROUND_CLEARANCE;
    ok = ok && flight.palette_selection >= 0 && flight.palette_selection <= 5;
    ok = ok &&
         (view.field_size == 64 || view.field_size == 128 || view.field_size == 192 ||
          view.field_size == 256) &&
         view.half_field == view.field_size / 2;
    // The counter rises for each bad frame, but only the first five print a message, so a long
    // failing run stays readable.
    if (!ok && soak.violations++ < 5)
        ADD_FAILURE() << "frame " << frame_count << ": heading " << view.heading << " position ("
                      << view.cam_x << ", " << view.cam_y << ", " << view.cam_z << ") palette "
                      << flight.palette_selection << " field " << view.field_size;
    soak.gravity_before = flight.gravity_on;
}

} // namespace

TEST(Soak, LongFlightUnderKeyStormsKeepsItsInvariants) {
    if (const char* env = std::getenv("CORVANTA_SOAK_FRAMES"))
        soak.frames = std::strtoul(env, nullptr, 10);
    HeadlessConfig config;
    config.mouse_available = true;
    config.calendar_seconds = 1766400000;
    fresh_program(config);
    ConsoleCapture capture;
    headless_on_retrace(storm);
    EXPECT_EQ(run_program_observed(nullptr, check_frame), 0);
    EXPECT_EQ(frame_count, soak.frames);
    EXPECT_EQ(soak.violations, 0u);
    // A frame brings (0 + 1 + ... + 8 + 250) / 10 = 28.6 keys on average, far above the half key
    // demanded here.
    EXPECT_GT(soak.keys_pressed, soak.frames / 2);
    EXPECT_NE(capture.out.find("The Refresh Rate was"), std::string::npos);
}
