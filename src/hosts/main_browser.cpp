// The browser edition's entry points, called by the page's script: a flight is
// started (the one call that may be suspended), then run one pass per call from the
// page's paced animation callback, then finished. The page also reads the picture,
// the DAC and the flight state through here, and feeds keys and the pointer.
#include "hosts/browser_replay.h"
#include "hosts/headless.h" // platform_set_exit_handler
#include "hosts/host_browser.h"
#include "outputs/state_json.h"
#include "shell/flight_state.h"
#include "shell/program.h"
#include "world/genesis.h"
#include "world/map_check.h"

#include <emscripten/emscripten.h>

#include <string>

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
// With frames > 0 the flight ends after that many passes, as after Escape.
EMSCRIPTEN_KEEPALIVE int corvanta_start(int seed, int frames) {
    browser_host_install();
    reset_program_state();
    platform_set_exit_handler(exit_to_page);
    if (seed >= 0)
        world_seed_override = seed;
    page_flight.frame_limit = frames > 0 ? static_cast<uint32_t>(frames) : 0;
    page_flight.ended = false;
    const bool replaying = browser_replay_loaded();
    if (replaying) {
        page_flight.frame_limit = 0; // the flight's own length
        page_flight.replay_message.clear();
        browser_replay_arm();
    } else {
        warn_about_map_file("MAP.PCX", "corvanta");
    }
    browser_host_set_starting(true);
    program_start();
    browser_host_set_starting(false);
    // A start that is not the recorded one ends the flight before its first pass.
    if (replaying && !browser_replay_start())
        return 1;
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
    const bool ok = browser_replay_load(text.data(), text.size(), &page_flight.replay_message);
    page_flight.link_text = std::string();
    return ok ? 1 : 0;
}

// Why a link was refused, a cut-short file's warning, or, after corvanta_finish, where
// the replay stopped being the recorded flight ("" when it was that flight to its end).
EMSCRIPTEN_KEEPALIVE const char* corvanta_flight_message() {
    return page_flight.replay_message.c_str();
}

// Ends a replay after its current pass (the page's Escape; its keys are not read then).
EMSCRIPTEN_KEEPALIVE void corvanta_land() {
    browser_replay_land();
}

// One pass; 0 once the flight has ended (Escape, or the frame limit).
EMSCRIPTEN_KEEPALIVE int corvanta_pass() {
    if (page_flight.ended)
        return 0;
    const bool replaying = browser_replay_loaded();
    if (!flight.quit_requested) {
        if (replaying)
            browser_replay_begin_pass(frame_count + 1);
        program_pass();
        if (replaying)
            browser_replay_end_pass();
    }
    if (page_flight.frame_limit && frame_count >= page_flight.frame_limit)
        flight.quit_requested = true;
    if (!flight.quit_requested)
        return 1;
    // The text mode that program_finish sets clears the planes and the DAC.
    hold_last_outputs();
    return 0;
}

// The end time, the text mode and the exit report; returns the exit code.
EMSCRIPTEN_KEEPALIVE int corvanta_finish() {
    const int code = program_finish();
    if (browser_replay_loaded())
        page_flight.replay_message = browser_replay_finish(page_flight.state);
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

} // extern "C"
