// The browser edition's entry points, called by the page's script: a flight is
// started (the one call that may be suspended), then run one pass per call from the
// page's paced animation callback, then finished. The page also reads the picture,
// the DAC and the flight state through here, and feeds keys and the pointer.
#include "hosts/headless.h" // platform_set_exit_handler
#include "hosts/host_browser.h"
#include "machine/flight_tap.h"
#include "outputs/flight_replay.h"
#include "outputs/heights/heights.h"
#include "outputs/state_json.h"
#include "shell/flight_state.h"
#include "shell/program.h"
#include "world/genesis.h"
#include "world/map_check.h"

#include <emscripten/emscripten.h>

#include <string>
#include <vector>

namespace {

// The flight the page runs, and what it showed when it ended.
struct PageFlight {
    uint32_t frame_limit = 0; // 0: until Escape
    bool ended = false;       // the last pass has run; the outputs below are held
    uint8_t picture[PICTURE_PIXELS];
    uint8_t dac[768];
    std::string state;
    std::string replay_message; // why a flight link was refused, or how its replay went
    std::string link_text;      // the flight file of the page's link, as the page put it
};
PageFlight page_flight;

// A flight file the page replays, through the one replay every host shares.
struct PageReplay {
    bool loaded = false;
    bool landed = false; // the user ended it before its recorded end
    FlightReplay replay;
};
PageReplay page_replay;

// The flight recorded as it is flown: a flight file, in memory until the page takes it.
struct PageRecording {
    bool on = false;    // passes are being noted
    bool ended = false; // the end line is written: `text` is a whole flight file
    std::string text;
};
PageRecording page_recording;

void end_recording(bool by_escape) {
    if (!page_recording.on)
        return;
    flight_record_end(page_recording.text, frame_count, by_escape);
    page_recording.on = false;
    page_recording.ended = true;
    if (!page_replay.loaded)
        flight_tap_off();
}

// clang-format off
// A start-up that ends the program (an unreadable map) unwinds to the page's call.
EM_JS(void, page_program_exit, (int code), {
    throw {corvantaExit: code};
});
// clang-format on

[[noreturn]] void exit_to_page(int code) {
    browser_host_set_starting(false);
    page_program_exit(code);
    __builtin_unreachable();
}

void hold_last_outputs() {
    vga_displayed_indices(page_flight.picture);
    vga_dac_contents(page_flight.dac);
    page_flight.state = flight_state_json();
    page_flight.ended = true;
}

} // namespace

extern "C" {

// Makes the world and sets up its flight: the world of `seed` (or, when it is
// negative, of the clock), from a MAP.PCX in the current directory when one is there.
// With frames > 0 the flight ends after that many passes, as after Escape. With
// `record` the flight is recorded from its start (not while a flight file replays).
EMSCRIPTEN_KEEPALIVE int corvanta_start(int seed, int frames, int record) {
    browser_host_install();
    reset_program_state();
    platform_set_exit_handler(exit_to_page);
    if (seed >= 0)
        world_seed_override = seed;
    page_flight.frame_limit = frames > 0 ? static_cast<uint32_t>(frames) : 0;
    page_flight.ended = false;
    flight_tap_off();
    page_recording = PageRecording{};
    const bool replaying = page_replay.loaded;
    if (replaying) {
        page_flight.frame_limit = 0; // the flight's own length
        page_flight.replay_message.clear();
        FlightReplay& r = page_replay.replay;
        Flight kept = std::move(r.flight);
        r = FlightReplay{};
        r.flight = std::move(kept);
        page_replay.landed = false;
        flight_replay_arm(r);
    } else {
        warn_about_map_file("MAP.PCX", "corvanta");
        if (record) {
            flight_recorder_arm();
            page_recording.on = true;
        }
    }
    browser_host_set_starting(true);
    program_start();
    browser_host_set_starting(false);
    // A start that is not the recorded one ends the flight before its first pass.
    if (replaying && !flight_replay_start(page_replay.replay))
        return 1;
    if (page_recording.on) {
        std::string error;
        if (!flight_record_header(page_recording.text, error)) {
            page_recording = PageRecording{};
            flight_tap_off();
            page_flight.replay_message = error;
        }
    }
    return 0;
}

// The flight file of a link: the page writes its `size` bytes here, then calls
// corvanta_load_flight.
EMSCRIPTEN_KEEPALIVE char* corvanta_flight_buffer(int size) {
    page_flight.link_text.assign(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    return page_flight.link_text.data();
}

// 1: the flights that follow replay it; 0: refused (corvanta_flight_message says why).
EMSCRIPTEN_KEEPALIVE int corvanta_load_flight() {
    const std::string& text = page_flight.link_text;
    flight_tap_off();
    page_replay = PageReplay{};
    std::string& message = page_flight.replay_message;
    message.clear();
    FlightReplay& r = page_replay.replay;
    bool ok = flight_replay_read(r, text.data(), text.size(), "the flight", message);
    if (ok && r.flight.header.has_map) {
        message = "it was flown over the map '" + r.flight.header.map_name +
                  "', and links replay only flights over a world made from its seed";
        ok = false;
    } else if (ok && r.flight.end_pass == 0) {
        message = "it holds no pass to replay";
        ok = false;
    }
    if (ok && r.cut_short)
        message = r.warning;
    page_flight.link_text = std::string();
    if (!ok)
        page_replay = PageReplay{};
    page_replay.loaded = ok;
    return ok ? 1 : 0;
}

// Forgets the flight file: the flights that follow fly as the page asks.
EMSCRIPTEN_KEEPALIVE void corvanta_unload_flight() {
    flight_tap_off();
    page_replay = PageReplay{};
}

// The replay's pass now and its recorded last pass (0 when nothing replays).
EMSCRIPTEN_KEEPALIVE uint32_t corvanta_replay_total() {
    return page_replay.loaded ? page_replay.replay.flight.end_pass : 0;
}

// Ends the recording after the current pass; the flight goes on.
EMSCRIPTEN_KEEPALIVE void corvanta_record_stop() {
    end_recording(false);
}
EMSCRIPTEN_KEEPALIVE int corvanta_recording() {
    return page_recording.on ? 1 : 0;
}
// The recorded flight file once its recording has ended (its size by
// corvanta_recorded_size; 0 while there is none).
EMSCRIPTEN_KEEPALIVE const char* corvanta_recorded() {
    return page_recording.text.data();
}
EMSCRIPTEN_KEEPALIVE int corvanta_recorded_size() {
    return page_recording.ended ? static_cast<int>(page_recording.text.size()) : 0;
}

// Why a link was refused, a cut-short file's warning, or, after corvanta_finish, where
// the replay stopped being the recorded flight ("" when it was that flight to its end).
EMSCRIPTEN_KEEPALIVE const char* corvanta_flight_message() {
    return page_flight.replay_message.c_str();
}

// Ends a replay after its current pass (the page's Escape; its keys are not read then).
EMSCRIPTEN_KEEPALIVE void corvanta_land() {
    if (page_replay.loaded)
        page_replay.landed = true;
}

// One pass; 0 once the flight has ended (Escape, or the frame limit).
EMSCRIPTEN_KEEPALIVE int corvanta_pass() {
    if (page_flight.ended)
        return 0;
    const bool replaying = page_replay.loaded;
    bool limit = false;
    if (!flight.quit_requested) {
        const uint32_t pass = frame_count + 1;
        if (replaying)
            flight_replay_begin_pass(page_replay.replay, pass);
        else if (page_recording.on)
            flight_tap_begin_pass(pass);
        program_pass();
        if (replaying) {
            if (page_replay.landed && !flight.quit_requested)
                flight.quit_requested = true; // as after Escape, without its check
            else
                flight_replay_end_pass(page_replay.replay);
        } else if (page_recording.on) {
            flight_record_pass(page_recording.text, pass);
        }
    }
    if (page_flight.frame_limit && frame_count >= page_flight.frame_limit &&
        !flight.quit_requested) {
        flight.quit_requested = true;
        limit = true;
    }
    if (!flight.quit_requested)
        return 1;
    end_recording(!limit);
    // The text mode that program_finish sets clears the planes and the DAC.
    hold_last_outputs();
    return 0;
}

// The end time, the text mode and the exit report; returns the exit code.
EMSCRIPTEN_KEEPALIVE int corvanta_finish() {
    const int code = program_finish();
    if (page_replay.loaded) {
        FlightReplay& r = page_replay.replay;
        const bool same = page_replay.landed ? !r.diverged : flight_replay_finish(r);
        flight_tap_off();
        page_flight.replay_message = same ? "" : r.divergence;
    }
    return code;
}

EMSCRIPTEN_KEEPALIVE uint32_t corvanta_frame() {
    return frame_count;
}

EMSCRIPTEN_KEEPALIVE uint32_t corvanta_world_seed() {
    return world_seed;
}

EMSCRIPTEN_KEEPALIVE int corvanta_external_map() {
    return external_palette_loaded ? 1 : 0;
}

// The flight state as one JSON object, the same as corvanta-render --state writes.
EMSCRIPTEN_KEEPALIVE const char* corvanta_state() {
    static std::string state;
    state = page_flight.ended ? page_flight.state : flight_state_json();
    return state.c_str();
}

// The 64,000 palette indices of the displayed page (after the end: of the last pass).
EMSCRIPTEN_KEEPALIVE const uint8_t* corvanta_picture() {
    static uint8_t picture[PICTURE_PIXELS];
    if (page_flight.ended)
        return page_flight.picture;
    vga_displayed_indices(picture);
    return picture;
}

// The DAC's 768 six-bit values (after the end: as at the last pass).
EMSCRIPTEN_KEEPALIVE const uint8_t* corvanta_dac() {
    static uint8_t dac[768];
    if (page_flight.ended)
        return page_flight.dac;
    vga_dac_contents(dac);
    return dac;
}

// The canvas's pixels (RGBA, 320 x 200), and whether they changed since the last call.
EMSCRIPTEN_KEEPALIVE const uint8_t* corvanta_screen() {
    return browser_host_screen_rgba();
}
EMSCRIPTEN_KEEPALIVE int corvanta_new_frame() {
    return browser_host_take_new_frame() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void corvanta_key(int code) {
    input_push_code(static_cast<uint8_t>(code));
}
EMSCRIPTEN_KEEPALIVE void corvanta_key_extended(int scan) {
    input_push_extended(static_cast<uint8_t>(scan));
}
// The mouse driver's position (0..639, 0..199) and button word.
EMSCRIPTEN_KEEPALIVE void corvanta_mouse(int x, int y, int buttons) {
    input_set_mouse_position(x, y);
    input_set_mouse_buttons(static_cast<uint16_t>(buttons));
}

// ---- a map made from a picture, as corvanta-mkmap makes it -------------------------------

namespace {
struct PageMap {
    std::vector<uint8_t> rgba; // the picture the page decoded
    MadeMap made;
    std::string message;
};
PageMap page_map;
} // namespace

// The page writes the picture's RGBA bytes (width x height x 4) here.
EMSCRIPTEN_KEEPALIVE uint8_t* corvanta_picture_buffer(int width, int height) {
    const size_t bytes =
        width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) * 4 : 0;
    page_map.rgba.assign(bytes, 0);
    return page_map.rgba.data();
}

// Makes the map of the picture: its levels as corvanta-mkmap takes an 8-bit picture's,
// spread over 0..255, or with water_percent > 0 that share of the cells lake (--water).
// 1 when made (corvanta_made_map), else 0 with corvanta_map_message saying why.
EMSCRIPTEN_KEEPALIVE int corvanta_make_map(int width, int height, double water_percent) {
    page_map.made = MadeMap{};
    page_map.message.clear();
    if (page_map.rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4 ||
        page_map.rgba.empty()) {
        page_map.message = "the picture is empty";
        return 0;
    }
    const LevelGrid grid = levels_from_rgba8(page_map.rgba.data(), width, height);
    MapRequest request;
    if (water_percent > 0) {
        request.water = WaterRule::share;
        request.water_percent = water_percent;
    }
    const MapOutcome outcome = make_map(grid, request, page_map.made, page_map.message);
    page_map.rgba = std::vector<uint8_t>();
    if (outcome != MapOutcome::made) {
        if (page_map.message.empty())
            page_map.message = "no map can be made of it";
        return 0;
    }
    page_map.message = page_map.made.steps;
    return 1;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* corvanta_made_map() {
    return page_map.made.file.data();
}
EMSCRIPTEN_KEEPALIVE int corvanta_made_map_size() {
    return static_cast<int>(page_map.made.file.size());
}
EMSCRIPTEN_KEEPALIVE const char* corvanta_map_message() {
    return page_map.message.c_str();
}

} // extern "C"
