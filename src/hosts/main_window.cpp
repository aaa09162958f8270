// The program as a person runs it: the logic on the window host, with the
// window's options, screenshots and the state file around it. Without options it
// shows exactly the program's screen; --resolution shows the high-resolution view.
#include "hosts/host_window.h"
#include "hosts/window_config.h"
#include "hosts/window_flights.h"
#include "hosts/window_options.h"
#include "hosts/window_overlay.h"
#include "hosts/window_screenshot.h"
#include "machine/console_capture.h"
#include "machine/console_text.h"
#include "machine/hires_threads.h"
#include "os/os_process.h"
#include "outputs/output_files.h"
#include "outputs/state_json.h"
#include "shell/flight_state.h"
#include "shell/hires_frames.h"
#include "shell/program.h"
#include "views/hires_view.h"
#include "world/genesis.h"
#include "world/map_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef CORVANTA_VERSION
#define CORVANTA_VERSION "unknown"
#endif

namespace {

WindowOptions options; // as the settings file and the command line gave them

// The settings file: where it is, what it holds (the file's values, changed only by
// the window, never by an option), and whether it may be written.
struct Settings {
    std::string path;
    WindowConfig kept;
    bool writable = false;
    std::string written; // the text last read or written
};
Settings settings_file;

void save_settings() {
    if (!settings_file.writable)
        return;
    const std::string text = window_config_text(settings_file.kept);
    if (text == settings_file.written)
        return;
    std::string error;
    if (window_config_write(settings_file.path, settings_file.kept, error)) {
        settings_file.written = text;
    } else {
        std::fprintf(stderr, "corvanta: warning: the settings were not kept: %s\n", error.c_str());
        settings_file.writable = false; // said once
    }
}

void window_changed(int width, int height, bool fullscreen) {
    if (width > 0 && height > 0) {
        settings_file.kept.width = width;
        settings_file.kept.height = height;
    }
    settings_file.kept.fullscreen = fullscreen;
    save_settings();
}

// Reads the settings file (unless --no-config) under the options parsed so far.
void load_settings(const WindowOptions& given) {
    if (given.no_config)
        return;
    settings_file.path =
        given.config_file.empty() ? window_config_default_path() : given.config_file;
    if (settings_file.path.empty())
        return;
    std::string warning;
    settings_file.writable = window_config_read(settings_file.path, settings_file.kept, warning);
    if (!warning.empty())
        std::fprintf(stderr, "corvanta: warning: %s\n", warning.c_str());
    // A file that exists and says what we would write is not written again unchanged.
    struct stat st;
    if (settings_file.writable && ::stat(settings_file.path.c_str(), &st) == 0)
        settings_file.written = window_config_text(settings_file.kept);
    window_config_apply(settings_file.kept, options);
}

// The window's line at the top left: a recording, or a replay's progress.
std::string flight_badge() {
    const WindowFlightStatus s = window_flights_status();
    if (s.replaying) {
        const uint32_t pct =
            s.end_pass ? static_cast<uint32_t>(uint64_t{s.pass} * 100 / s.end_pass) : 0;
        return "REPLAY " + std::to_string(std::min<uint32_t>(pct, 100)) + "%" +
               (s.paused ? "  paused"
                : s.fast ? "  x4"
                         : "");
    }
    return s.recording ? "REC" : "";
}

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

// The pool for the window's picture. Without a count, enough threads that the view
// takes a small part of a pass (four at 1440 x 1080 with 4 x 4 samples, about a
// millisecond here), not one per core: the window only needs the picture in time, and
// every further thread costs a wake-up and a sleep each pass (beside other work, some
// 5% of a core more at fifteen threads than at four, at the same pass rate).
void start_window_threads(int32_t width, int32_t height, int32_t detail) {
    const int32_t given = options.resolution.threads;
    if (given > 0) {
        hires_threads_start(given);
        return;
    }
    const int64_t samples = int64_t{width} * height * detail * detail;
    const int64_t per_thread = int64_t{1440} * 1080 * 4;
    const int64_t wanted = (samples + per_thread - 1) / per_thread;
    // At least two, but never more than the cores (a one-core machine gets one).
    const int64_t count = std::min<int64_t>(std::max<int64_t>(wanted, 2), hires_hardware_threads());
    hires_threads_start(static_cast<int>(count));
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
        if (w != hires_frames_width() || h != hires_frames_height()) {
            start_window_threads(w, h, resolution_detail(resolution, w));
            hires_frames_resize(w, h, resolution_detail(resolution, w));
        }
    }
    *width = hires_frames_width();
    *height = hires_frames_height();
    return hires_frames_picture();
}

// Why a map that exists cannot be read, or "" when it can: the program itself only
// says "can't find it !".
std::string unreadable_map(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return "it is a folder";
    if (!S_ISREG(st.st_mode))
        return "it is not a regular file";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::strerror(errno);
    ::close(fd);
    return "";
}

void take_requested_screenshot() {
    if (window_take_screenshot_requests() > 0)
        screenshot_take(screenshot_name(external_palette_loaded ? map_file() : std::string(),
                                        world_seed, frame_count),
                        hires_frames_on());
}

int bad_usage(const std::string& error) {
    std::fprintf(stderr, "corvanta: %s\n\n%s", error.c_str(), window_usage().c_str());
    return WINDOW_EXIT_BAD_USAGE;
}

} // namespace

int main(int argc, char** argv) {
    os_ensure_standard_descriptors();
    std::string error;
    // The command line twice: first for --config and --no-config (and its faults), then
    // over the settings file's values, so that options win.
    WindowOptions given;
    WindowParse parse = parse_window_options(argc, argv, given, error);
    if (parse == WINDOW_RUN) {
        load_settings(given);
        parse = parse_window_options(argc, argv, options, error);
    }
    switch (parse) {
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
    if (!options.state_file.empty() && !output_directory_ready(options.state_file, error)) {
        std::fprintf(stderr, "corvanta: --state: %s\n", error.c_str());
        return WINDOW_EXIT_OUTPUT_FAILED; // as when it cannot be written at the end
    }
    if (!options.map_file.empty()) {
        const std::string why = unreadable_map(options.map_file);
        if (!why.empty())
            std::fprintf(stderr, "corvanta: --map: '%s' cannot be read: %s\n",
                         options.map_file.c_str(), why.c_str());
    }
    // Flights as files: a refused flight file or recording target ends here, before any work.
    if (!window_flights_prepare(options.record_file, options.replay_file, options.map_file,
                                options.state_file, error)) {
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
    settings.pause_on_focus_loss = options.pause_on_focus_loss;
    settings.gamepad = options.gamepad;
    settings.window_changed = window_changed;
    window_host_install(settings);
    overlay_set_badge(flight_badge);
    if (options.resolution.given) {
        const ResolutionOptions& resolution = options.resolution;
        // A native picture takes its size at the first presentation.
        const int32_t w = resolution.native ? 320 : resolution.width;
        const int32_t h = resolution.native ? 200 : resolution.height;
        start_window_threads(w, h, resolution_detail(resolution, w));
        hires_frames_setup(w, h, resolution_detail(resolution, w), resolution.aspect);
        vga_set_retrace_listener(note_flip);
        window_host_set_picture(hires_picture, resolution.aspect == HIRES_ASPECT_WIDE);
    }
    window_flights_arm();
    if (*external_map_name) {
        // Said on standard error as always, and on the screen for whoever has no console.
        std::string said;
        console_set_capture(nullptr, &said);
        warn_about_map_file(external_map_name, "corvanta");
        console_set_capture(nullptr, nullptr);
        if (!said.empty()) {
            console_write(CONSOLE_ERR, said.data(), said.size());
            if (said.back() == '\n')
                said.pop_back();
            overlay_notice(said);
        }
    }

    program_start();
    if (!window_flights_begin(error)) {
        std::fprintf(stderr, "corvanta: %s\n", error.c_str());
        flight.quit_requested = true;
    }
    while (!flight.quit_requested) {
        // Screenshots are taken while paused too: of the frame shown.
        while (window_pause_slice())
            take_requested_screenshot();
        window_gamepad_script_step(frame_count + 1);
        window_flights_before_pass();
        program_pass();
        window_flights_after_pass();
        // The key was read in this pass: the picture is the one this pass showed.
        take_requested_screenshot();
    }
    const std::string state = flight_state_json() + "\n";
    screenshots_finish();
    save_settings();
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
