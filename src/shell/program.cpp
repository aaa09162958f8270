// Start-up, the frame loop and shutdown.
#include "shell/program.h"

#include "display/planar_screen.h"
#include "palette/palette_effects.h"
#include "palette/palette_set.h"
#include "shell/autopilot.h"
#include "shell/commands.h"
#include "shell/flight_state.h"
#include "views/map_view.h"
#include "views/overlay.h"
#include "views/pilot_view.h"
#include "views/view_state.h"
#include "world/genesis.h"
#include "world/random.h"
#include "world/world_maps.h"

#include <cstring>

// Carries a flight from the banner to the exit report, working on globals shared with the drawing,
// input and world code. Start-up makes the world first, then sets the graphics mode and the start
// values. Each pass moves, draws, flips and takes input, until flight.quit_requested is set. The
// times taken at both ends and the count of flips give the reported frame rate.
TimeOfDay start_time, end_time;
uint32_t frame_count = 0;

namespace {

// 80 columns: the name, 38 blanks, and 34 columns of our own.
const char TITLE_LINE[] = "\nCorvanta"
                          "                                      "
                          "  A flight over fractal landscapes";
const char KEY_HELP[] =
    "\nMoves         :     Arrow keys or Mouse\nSpeed         : +-  Increase/decrease "
    "speed\nAutoPilot     : A   Toggles auto-pilot mode\nHeight Control: J   Swap altitude "
    "sides on Mouse Y axis (for aircraft pilots)\nGravity       : G   Toggles gravity "
    "effect\nSwap   Palette: P   Change palette for another\nCycle  Palette: C   Make palette "
    "cycle on itself\nRandom Palette: R   Create a random palette\nSky Color     : S   Change "
    "the sky color\nMap view      : M   Toggles pilot/map view\nField Size    : F   Change the "
    "field of view size\n";

void write_text(const char* text) {
    console_write(CONSOLE_OUT, text, std::strlen(text));
}

} // namespace

void program_make_world() {
    print_banner();
    probe_mouse();
    if (!detect_vga()) {
        const char message[] = "Can't find a VGA board !\n";
        console_write(CONSOLE_ERR, message, sizeof message - 1);
        process_exit(1);
    }
    landscape_genesis();
}

void program_begin_flight() {
    set_planar_mode();
    // Read once the world exists, so that making it does not lower the reported frame rate.
    start_time = read_time_of_day();

    set_start_flight();
    sky_source = 0;

    if (mouse.mouse_present)
        read_mouse();
    // Copied with or without a mouse, so both pairs are equal when the first pass begins.
    mouse.steer_x = mouse.mouse_x;
    mouse.steer_y = mouse.mouse_y;

    view.cam_x = START_POSITION;
    view.cam_y = START_POSITION;
    // Index 4 * 512 + 4 is the cell under START_POSITION (8192 / 2048 = 4 on both axes) and must
    // change with it. A cell value of 255 gives 43664, which the first step_motion clamps to
    // ALTITUDE_CEILING.
    view.cam_z = 128 * shading_map[4 * 512 + 4] + START_HEIGHT_OFFSET;
    view.heading = 0;

    // An external palette keeps its colours; only the selection number is recorded, matching the
    // one set_start_flight chose.
    if (!external_palette_loaded)
        apply_palette(START_PALETTE);
    else
        applied_selection = START_PALETTE;
}

void program_start() {
    program_make_world();
    program_begin_flight();
}

// Input, gravity and autopilot run after the flip, so a call made during the flip still describes
// the frame just drawn.
OverlayValues pass_overlay_values() {
    OverlayValues values;
    values.mouse_moved = flight.mouse_moved;
    values.mouse_x = mouse.mouse_x;
    values.mouse_y = mouse.mouse_y;
    values.prev_cell_x = flight.prev_cell_x;
    values.prev_cell_y = flight.prev_cell_y;
    values.cam_z = view.cam_z;
    values.speed = flight.speed;
    values.autopilot_on = flight.autopilot_on;
    values.gravity_on = flight.gravity_on;
    return values;
}

// Motion comes first, so the picture shows the new position, and what the keys, mouse, gravity and
// autopilot change moves the camera in the next pass. A quit request still lets its pass finish.
bool program_pass() {
    step_motion();
    if (flight.map_view_on)
        render_map_view();
    else
        render_pilot_view();
    draw_overlay(pass_overlay_values());
    flip_pages();
    // Counted after the flip: during it, the frame being shown is number frame_count + 1, which
    // hires_frames_note_flip relies on.
    ++frame_count;
    apply_palette(flight.palette_selection);
    handle_keys();
    if (mouse.mouse_present)
        steer_by_mouse();
    if (flight.gravity_on)
        apply_gravity();
    if (flight.autopilot_on)
        run_autopilot();
    return !flight.quit_requested;
}

void print_banner() {
    write_text(TITLE_LINE);
    char rule[80];
    std::memset(rule, 0xC4, sizeof rule);
    // The rule has no terminating zero, so its length is passed instead of using write_text.
    console_write(CONSOLE_OUT, rule, sizeof rule);
    write_text(KEY_HELP);
}

void print_exit_report() {
    // Subtracts field by field with borrows. From 10:59:58.90 to 11:00:01.20, hundredths go from
    // -70 to 30, seconds from -58 to 2 and minutes from -60 to 0, each borrowing one, which leaves
    // 0 hours and 2.30 seconds.
    int hundredths = end_time.hundredth - start_time.hundredth;
    int borrow = 0;
    if (hundredths < 0) {
        hundredths += 100;
        borrow = 1;
    }
    int seconds = end_time.second - start_time.second - borrow;
    borrow = 0;
    if (seconds < 0) {
        seconds += 60;
        borrow = 1;
    }
    int minutes = end_time.minute - start_time.minute - borrow;
    borrow = 0;
    if (minutes < 0) {
        minutes += 60;
        borrow = 1;
    }
    int hours = end_time.hour - start_time.hour - borrow;
    // A flight over midnight is reported as the time truly flown.
    if (hours < 0)
        hours += 24;
    const int32_t total_seconds = hours * 3600 + minutes * 60 + seconds;
    const double elapsed = total_seconds + hundredths * 0.01;
    // No time measured: report a rate of zero rather than divide by it.
    const double rate = elapsed > 0.0 ? static_cast<double>(frame_count) / elapsed : 0.0;
    console_printf(CONSOLE_OUT,
                   " \xF0   Corvanta, an atempt to simulate real world landscapes on "
                   "computers...   \xF0 \n\n    The Refresh Rate was %2.03f Frames/Sec.\n    "
                   "You played with Corvanta %02d hours %02d min %02d sec %02d\xF8\n\n",
                   rate, hours, minutes, seconds, hundredths);
}

int program_finish() {
    // The clock is read before the mode change, and text mode returns before the report is
    // printed.
    end_time = read_time_of_day();
    restore_video_mode();
    print_exit_report();
    return 0;
}

int run_program() {
    program_start();
    while (!flight.quit_requested)
        program_pass();
    return program_finish();
}

// Needed before another flight in the same process: program_begin_flight leaves frame_count alone,
// so the old frames would count towards the new rate.
void reset_program_state() {
    start_time = end_time = TimeOfDay{0, 0, 0, 0};
    frame_count = 0;
    init_pages();
    reset_view_state();
    reset_world_maps();
    reset_random();
    reset_genesis();
    reset_flight_state();
    reset_mouse_state();
    reset_autopilot();
    reset_palette_set();
    reset_palette_effects();
}
