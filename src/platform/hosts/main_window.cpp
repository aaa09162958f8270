// The program as a person runs it: the logic on the window host. Without options it
// shows exactly the program's screen; --resolution shows the high-resolution view.
#include "platform/hosts/host_window.h"
#include "platform/hosts/os_process.h"
#include "platform/map_check.h"
#include "platform/outputs/resolution_options.h"
#include "shell/hires_frames.h"
#include "shell/program.h"
#include "views/hires_threads.h"
#include "views/hires_view.h"
#include "world/genesis.h"

#include <cstdio>
#include <string>

namespace {

// Runs the program in a window and, when a resolution was asked for, presents separately drawn
// frames in place of the emulated page. main parses the options into the shared resolution and
// installs the window host; only with a resolution given does it start the drawing threads, set up
// the frames and hook in two callbacks. note_flip passes page flips on to the frames, and
// hires_picture answers each presentation with the current picture. Control then stays in
// run_program, whose result is the exit code.
const char USAGE[] =
    "Usage: corvanta [options]\n"
    "Flies over a fractal (or MAP.PCX-made) world in a window; the keys are listed at start.\n"
    "Without options the picture is the original 320 x 200 screen.\n"
    "\n"
    "  --resolution WxH    draw the pilot view at W x H pixels (64..7680 x 40..4320), shown\n"
    "                      in the window's 4:3 area; the instruments stay 320 x 200, sharp\n"
    "                      over it, and the map view is the original one, scaled\n"
    "  --resolution native the same at the size of the window's 4:3 area, following it\n"
    "  --detail R          R x R terrain samples per cell, 1..8 (default W / 320 rounded,\n"
    "                      1..4)\n"
    "  --threads N         threads that draw the view (default: one per core)\n"
    "  --help              this text\n"
    "\n"
    "Exit codes: 0 after Escape, 1 no display or an unreadable MAP.PCX, 2 a bad option.\n";

// The options in force, for the picture callback.
ResolutionOptions resolution;

void note_flip(uint32_t) {
    hires_frames_note_flip();
}

int32_t clamp(int32_t v, int32_t low, int32_t high) {
    return v < low ? low : (v > high ? high : v);
}

// The map view is presented as without the option, sharp and evenly scaled.
const uint8_t* hires_picture(int fill_width, int fill_height, int* width, int* height) {
    // Tested before any resizing, so a window resized while the map is up changes the frame size
    // only once the pilot view is presented again.
    if (hires_frames_map_view())
        return nullptr;
    if (resolution.native) {
        const int32_t w = clamp(fill_width, HIRES_MIN_WIDTH, HIRES_MAX_WIDTH);
        const int32_t h = clamp(fill_height, HIRES_MIN_HEIGHT, HIRES_MAX_HEIGHT);
        // The clamped size is compared, not the fill size: a window area beyond the limits would
        // otherwise ask for a resize at every presentation.
        if (w != hires_frames_width() || h != hires_frames_height())
            hires_frames_resize(w, h, resolution_detail(resolution, w));
    }
    *width = hires_frames_width();
    *height = hires_frames_height();
    return hires_frames_picture();
}

} // namespace

int main(int argc, char** argv) {
    os_ensure_standard_descriptors();
    std::string error;
    switch (parse_resolution_command_line(argc, argv, resolution, error)) {
    case RESOLUTION_LINE_HELP:
        std::fputs(USAGE, stdout);
        return 0;
    case RESOLUTION_LINE_ERROR:
        std::fprintf(stderr, "corvanta: %s\n", error.c_str());
        return 2;
    case RESOLUTION_LINE_OK:
        break;
    }
    // Option parsing comes first, so --help and a bad option return before any window host or
    // thread exists.
    window_host_install();
    if (resolution.given) {
        hires_threads_start(resolution.threads);
        // A native picture takes its size at the first presentation.
        const int32_t w = resolution.native ? 320 : resolution.width;
        const int32_t h = resolution.native ? 200 : resolution.height;
        hires_frames_setup(w, h, resolution_detail(resolution, w));
        // The callbacks go in only after hires_frames_setup, because hires_picture asks the frames
        // for their size and picture.
        vga_set_retrace_listener(note_flip);
        window_host_set_picture(hires_picture);
    }
    warn_about_map_file(external_map_name, "corvanta");
    return run_program();
}
