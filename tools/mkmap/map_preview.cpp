/*
 * Drives the program for two frames on the headless host, with the given map as its world, and
 * writes the captured screen as a PNG. The retrace callback presses the key while program_pass
 * runs, so it must be installed before the first pass and is removed after the last.
 */
#include "mkmap/map_preview.h"

#include "hosts/headless.h"
#include "machine/console_capture.h"
#include "outputs/pictures.h"
#include "outputs/screen_png.h"
#include "shell/flight_state.h"
#include "shell/hires_frames.h"
#include "shell/program.h"
#include "world/genesis.h"

namespace {

constexpr uint32_t PRESS_FRAME = 1, LAST_FRAME = 2;
uint32_t fed_frame = 0;

// At the retrace of frame F's flip, F's keys go into the buffer F reads.
void on_retrace(uint32_t) {
    const uint32_t frame = frame_count + 1;
    // The retrace may come more than once while frame_count stands still; fed_frame lets each
    // frame's key go in a single time.
    if (frame == fed_frame)
        return;
    fed_frame = frame;
    if (frame == PRESS_FRAME)
        headless_press('m');
}

} // namespace

bool write_map_preview(const std::string& map, const std::string& png, std::string& error) {
    std::string out, err;
    console_set_capture(&out, &err); // the program's own report is not the tool's
    HeadlessConfig config;
    config.display_available = true;
    config.calendar_seconds = 0;
    headless_install(config);
    headless_on_retrace(on_retrace);
    hires_frames_setup(0, 0, 0);
    fed_frame = 0;
    world_seed_override = 0;
    external_map_name = map.c_str();
    program_make_world();
    program_begin_flight();
    ScreenFrame frame;
    while (!flight.quit_requested) {
        program_pass();
        if (frame_count >= LAST_FRAME) {
            flight.quit_requested = true;
            capture_screen(frame);
        }
    }
    program_finish();
    headless_on_retrace(nullptr);
    console_set_capture(nullptr, nullptr);
    return write_screen_png(png, frame, 0, error);
}
