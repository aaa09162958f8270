// The program as a person runs it: the logic on the window host, with the
// window's options, screenshots and the state file around it. Without options it
// shows exactly the program's screen; --resolution shows the high-resolution view.
#include "hosts/host_window.h"
#include "hosts/window_flights.h"
#include "hosts/window_options.h"
#include "hosts/window_screenshot.h"
#include "machine/console_text.h"
#include "os/os_process.h"
#include "outputs/output_files.h"
#include "outputs/state_json.h"
#include "shell/flight_state.h"
#include "shell/hires_frames.h"
#include "shell/program.h"
#include "views/hires_threads.h"
#include "views/hires_view.h"
#include "world/genesis.h"
#include "world/map_check.h"

#include <cstdio>

#ifndef CORVANTA_VERSION
#define CORVANTA_VERSION "unknown"
#endif

namespace {

WindowOptions options; // as the command line gave them

std::string map_file() {
    return options.map_file.empty() ? std::string(external_map_name) : options.map_file;
}

// Names the world so that people can share it: its seed, or the map's file.
std::string window_title() {
    if (file_exists(external_map_name)) {
        const std::string name = map_file();
        return "Corvanta - " + name.substr(name.rfind('/') + 1);
    }
    return "Corvanta - world " + std::to_string(world_seed);
}

void before_display_lost_exit() {
    screenshots_finish();
    console_finish();
}

void note_flip(uint32_t) {
    hires_frames_note_flip();
}

int32_t clamp(int32_t v, int32_t low, int32_t high) {
    return v < low ? low : (v > high ? high : v);
}

// The high-resolution view; the map view is presented as without the option.
const uint8_t* hires_picture(int fill_width, int fill_height, int* width, int* height) {
    if (hires_frames_map_view())
        return nullptr;
    const ResolutionOptions& resolution = options.resolution;
    if (resolution.native) {
        const int32_t w = clamp(fill_width, HIRES_MIN_WIDTH, HIRES_MAX_WIDTH);
        int32_t h = clamp(fill_height, HIRES_MIN_HEIGHT, HIRES_MAX_HEIGHT);
        // A widened window of the screen's 8:5 shape would be shown as the screen, at
        // 4:3: a row less keeps it widened, at its own shape.
        if (resolution.aspect == HIRES_ASPECT_WIDE && int64_t{w} * 5 == int64_t{h} * 8)
            --h;
        if (w != hires_frames_width() || h != hires_frames_height())
            hires_frames_resize(w, h, resolution_detail(resolution, w));
    }
    *width = hires_frames_width();
    *height = hires_frames_height();
    return hires_frames_picture();
}

int bad_usage(const std::string& error) {
    std::fprintf(stderr, "corvanta: %s\n\n%s", error.c_str(), window_usage().c_str());
    return WINDOW_EXIT_BAD_USAGE;
}

} // namespace

int main(int argc, char** argv) {
    os_ensure_standard_descriptors();
    std::string error;
    switch (parse_window_options(argc, argv, options, error)) {
    case WINDOW_HELP:
        std::fputs(window_usage().c_str(), stdout);
        return 0;
    case WINDOW_VERSION:
        std::printf("corvanta %s\n", CORVANTA_VERSION);
        return 0;
    case WINDOW_BAD_USAGE:
        return bad_usage(error);
    case WINDOW_RUN:
        break;
    }
    if (!options.map_file.empty() && !file_exists(options.map_file.c_str()))
        return bad_usage("--map: no file '" + options.map_file + "'");
    if (!options.state_file.empty() && !output_directory_ready(options.state_file, error))
        return bad_usage("--state: " + error);
    // Flights as files: a refused flight file or recording target ends here, before any work.
    if (!window_flights_prepare(options.record_file, options.replay_file, options.map_file,
                                error)) {
        std::fprintf(stderr, "corvanta: %s\n", error.c_str());
        return WINDOW_EXIT_BAD_USAGE;
    }
    if (options.seed >= 0)
        world_seed_override = options.seed;
    if (!options.map_file.empty())
        external_map_name = options.map_file.c_str();

    WindowSettings settings;
    settings.width = options.width;
    settings.height = options.height;
    settings.fullscreen = options.fullscreen;
    settings.scaling = options.scaling;
    settings.title = window_title;
    settings.before_display_lost_exit = before_display_lost_exit;
    window_host_install(settings);
    if (options.resolution.given) {
        const ResolutionOptions& resolution = options.resolution;
        hires_threads_start(resolution.threads);
        // A native picture takes its size at the first presentation.
        const int32_t w = resolution.native ? 320 : resolution.width;
        const int32_t h = resolution.native ? 200 : resolution.height;
        hires_frames_setup(w, h, resolution_detail(resolution, w), resolution.aspect);
        vga_set_retrace_listener(note_flip);
        window_host_set_picture(hires_picture, resolution.aspect == HIRES_ASPECT_WIDE);
    }
    window_flights_arm();
    if (*external_map_name)
        warn_about_map_file(external_map_name, "corvanta");

    program_start();
    if (!window_flights_begin(error)) {
        std::fprintf(stderr, "corvanta: %s\n", error.c_str());
        flight.quit_requested = true;
    }
    while (!flight.quit_requested) {
        window_flights_before_pass();
        program_pass();
        window_flights_after_pass();
        // The key was read in this pass: the picture is the one this pass showed.
        if (window_take_screenshot_requests() > 0)
            screenshot_take(screenshot_name(external_palette_loaded ? map_file() : std::string(),
                                            world_seed, frame_count));
    }
    const std::string state = flight_state_json() + "\n";
    screenshots_finish();
    int code = program_finish();
    if (const int flights_code = window_flights_finish(error)) {
        std::fprintf(stderr, "corvanta: %s\n", error.c_str());
        code = flights_code;
    }
    if (!options.state_file.empty() &&
        !write_file_atomically(options.state_file, state.data(), state.size(), error)) {
        std::fprintf(stderr, "corvanta: %s\n", error.c_str());
        code = WINDOW_EXIT_OUTPUT_FAILED;
    }
    return code;
}
