// The tap between the program and the keyboard buffer and mouse driver: notes
// every answer while recording, gives the flight's answers while replaying.
#include "machine/flight_tap.h"

namespace {

// Where the driver's position rests after its reset (the middle of 640 x 200).
constexpr MouseAnswer RESET_POSITION = {320, 100, 0};

// Starting either mode or turning the tap off assigns a fresh Tap, so every field's default here
// is also its value at the start of a run.
struct Tap {
    bool recording = false, replaying = false;
    bool in_passes = false; // a pass has begun: reads are no longer the start-up's
    uint32_t pass = 0;

    // recording
    bool present = false;
    std::vector<MouseAnswer> startup;
    std::vector<uint8_t> pass_keys;
    bool mouse_read = false; // in this pass
    // pass_mouse is the latest read of this pass; last_mouse is the last answer noted, against
    // which flight_tap_end_pass decides whether the mouse changed.
    MouseAnswer pass_mouse, last_mouse = RESET_POSITION;

    // replay
    const Flight* flight = nullptr;
    bool host_escape = false;
    size_t startup_next = 0;
    size_t events = 0; // the first entry of flight->passes not yet reached
    // Points into flight->keys at the current pass's next code, so that vector must not change
    // while a pass is being replayed.
    const uint8_t* keys = nullptr;
    size_t keys_left = 0;
    MouseAnswer mouse = RESET_POSITION;
    bool in_step = true;
    std::string why;
};
Tap tap; // the one tap, off until a host or tool turns it on

void out_of_step(const std::string& what) {
    // Only the first mismatch is kept, since later ones may merely follow from it.
    if (!tap.in_step)
        return;
    tap.in_step = false;
    tap.why = (tap.in_passes ? "pass " + std::to_string(tap.pass) : std::string("start-up")) +
              ": " + what;
}

} // namespace

void flight_tap_record() {
    // The other mode's settings are carried over the reset, so recording and replaying can be
    // turned on in either order. Both must start before the first pass, as the reset also clears
    // the replay's progress.
    const bool replaying = tap.replaying;
    const Flight* flight = tap.flight;
    tap = Tap{};
    tap.recording = true;
    tap.replaying = replaying;
    tap.flight = flight;
}

bool flight_tap_mouse_present() {
    return tap.present;
}

const std::vector<MouseAnswer>& flight_tap_startup_reads() {
    return tap.startup;
}

void flight_tap_replay(const Flight* flight) {
    const bool recording = tap.recording;
    tap = Tap{};
    tap.recording = recording;
    tap.replaying = true;
    tap.flight = flight;
}

bool flight_tap_replaying() {
    return tap.replaying;
}

bool flight_tap_host_escape() {
    return tap.host_escape;
}

void flight_tap_note_host_key(uint8_t code) {
    if (code == 27)
        tap.host_escape = true;
}

bool flight_tap_in_step(std::string* why) {
    if (!tap.in_step && why)
        *why = tap.why;
    return tap.in_step;
}

void flight_tap_passes_replaced() {
    // The index counted entries of the old window. From 0, flight_tap_begin_pass skips whatever
    // the new window holds from earlier passes.
    tap.events = 0;
}

void flight_tap_begin_pass(uint32_t pass) {
    tap.in_passes = true;
    tap.pass = pass;
    tap.pass_keys.clear();
    tap.mouse_read = false;
    if (!tap.replaying)
        return;
    tap.keys = nullptr;
    tap.keys_left = 0;
    const std::vector<FlightPassEvents>& passes = tap.flight->passes;
    // With entries for passes 3 and 7, pass 5 steps over 3 and stops at 7: it gets no keys and
    // keeps the mouse answer of before. This relies on the entries' increasing pass numbers.
    while (tap.events < passes.size() && passes[tap.events].pass < pass)
        ++tap.events;
    if (tap.events < passes.size() && passes[tap.events].pass == pass) {
        const FlightPassEvents& e = passes[tap.events];
        tap.keys = tap.flight->keys.data() + e.key_begin;
        tap.keys_left = e.key_count;
        // An entry made for its keys alone leaves the mouse where it was, as the recording notes
        // only changes.
        if (e.mouse_changed)
            tap.mouse = e.mouse;
    }
}

void flight_tap_replayed_pass_done() {
    if (tap.replaying && tap.keys_left > 0)
        out_of_step(std::to_string(tap.keys_left) + " recorded key code(s) were never read");
}

void flight_tap_end_pass(FlightPassEvents& events, std::vector<uint8_t>& keys) {
    // Both outputs are emptied even when nothing is recorded, so the caller never sees the last
    // pass's events. key_begin stays 0 here, because the codes go out in a vector of their own.
    events = FlightPassEvents{};
    keys.clear();
    if (!tap.recording)
        return;
    events.pass = tap.pass;
    keys.swap(tap.pass_keys);
    events.key_count = static_cast<uint32_t>(keys.size());
    // Only the pass's last read is compared: a mouse that moves and returns to the noted position
    // within one pass counts as unchanged.
    if (tap.mouse_read && !(tap.pass_mouse == tap.last_mouse)) {
        events.mouse_changed = true;
        events.mouse = tap.pass_mouse;
        tap.last_mouse = tap.pass_mouse;
    }
    tap.pass_keys.clear();
    tap.mouse_read = false;
}

void flight_tap_off() {
    tap = Tap{};
}

void flight_tap_note_reset(uint16_t result) {
    // 0xFFFF is the mouse driver's answer to a reset when it is installed.
    if (tap.recording && !tap.in_passes)
        tap.present = result == 0xFFFF;
}

void flight_tap_note_key(uint8_t code) {
    if (tap.recording)
        tap.pass_keys.push_back(code);
}

void flight_tap_note_mouse(uint16_t buttons, uint16_t x, uint16_t y) {
    if (!tap.recording)
        return;
    const MouseAnswer a = {x, y, buttons};
    if (!tap.in_passes) {
        tap.startup.push_back(a);
        // The last start-up read becomes the baseline, so a first pass that reads the same answer
        // notes no change. The replay matches this by keeping its last start-up answer in
        // tap.mouse.
        tap.last_mouse = a;
        return;
    }
    tap.mouse_read = true;
    tap.pass_mouse = a;
}

uint16_t flight_tap_replay_reset() {
    // The recorded answer is still given, so the program runs on while flight_tap_in_step reports
    // the mismatch.
    if (tap.in_passes)
        out_of_step("the mouse driver was reset during the flight");
    return tap.flight->header.mouse_present ? 0xFFFF : 0;
}

bool flight_tap_replay_key_waiting() {
    return tap.keys_left > 0;
}

uint8_t flight_tap_replay_read_key() {
    if (tap.keys_left == 0) {
        // Nothing is left to give, so the program gets code 0 and the replay counts as out of step
        // from here.
        out_of_step("the program read more key codes than were recorded");
        return 0;
    }
    --tap.keys_left;
    return *tap.keys++;
}

void flight_tap_replay_mouse(uint16_t* buttons, uint16_t* x, uint16_t* y) {
    const FlightHeader& h = tap.flight->header;
    if (!h.mouse_present)
        out_of_step("the program read a mouse that was absent");
    if (!tap.in_passes) {
        // Start-up reads are answered one by one in recorded order; once passes have begun, every
        // read within a pass gets the same answer, set by flight_tap_begin_pass.
        if (tap.startup_next < h.mouse_startup.size())
            tap.mouse = h.mouse_startup[tap.startup_next++];
        else
            out_of_step("the program read the mouse more often than recorded");
    }
    *buttons = tap.mouse.buttons;
    *x = tap.mouse.x;
    *y = tap.mouse.y;
}
