// The command line of corvanta. Without options the program is exactly itself;
// every option changes only what surrounds it. To add an option: a field here and
// one row in the table of window_options.cpp.
#pragma once

#include "hosts/window_gamepad.h"
#include "hosts/window_present.h"
#include "outputs/resolution_options.h"

#include <cstdint>
#include <string>

struct WindowOptions {
    int32_t seed = -1;    // world seed, or -1 to draw it from the clock
    std::string map_file; // external map instead of a MAP.PCX here, or empty
    bool fullscreen = false;
    int width = 960, height = 720; // the window's size at start
    Scaling scaling = SCALING_SHARP;
    std::string state_file;       // the flight state at exit, as JSON, or empty
    ResolutionOptions resolution; // --resolution, --detail, --threads: the high-resolution view
    std::string record_file;      // the flight written as a flight file as it is flown, or empty
    std::string replay_file;      // a flight file shown instead of a flight flown, or empty
    std::string config_file;      // --config: the settings file instead of the usual one
    bool no_config = false;       // --no-config: no settings file read or written
    // From the settings file only.
    bool pause_on_focus_loss = false;
    PadMap gamepad = pad_default_map();
};

enum WindowParse { WINDOW_RUN, WINDOW_HELP, WINDOW_VERSION, WINDOW_BAD_USAGE };

// Fills `options` from argv[1..]; on WINDOW_BAD_USAGE `error` says what is wrong.
WindowParse parse_window_options(int argc, const char* const* argv, WindowOptions& options,
                                 std::string& error);
// The usage text, made from the table of options.
std::string window_usage();
// Exit codes of corvanta beyond the program's own 0 and 1.
constexpr int WINDOW_EXIT_BAD_USAGE = 2;
constexpr int WINDOW_EXIT_OUTPUT_FAILED = 3;
