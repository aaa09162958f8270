// The keyboard buffer and the mouse driver's state, fed by the host and read
// through the DOS-style and driver-style calls of the platform interface. Every
// answer passes the flight tap, which notes it for a recording or, in a replay,
// gives the recorded answer instead.
#include "machine/flight_tap.h"
#include "machine/host.h"

#include <deque>

namespace {
std::deque<uint8_t> key_buffer; // codes in arrival order, never dropped
struct {
    int x = 320, y = 100;
    uint16_t buttons = 0;
} mouse_driver; // position in the driver's default range (0..639, 0..199)
} // namespace

void input_push_code(uint8_t code) {
    if (flight_tap_replaying()) {
        flight_tap_note_host_key(code); // a replay's keys are the recorded ones
        return;
    }
    key_buffer.push_back(code);
}

void input_push_extended(uint8_t scan) {
    if (flight_tap_replaying())
        return;
    key_buffer.push_back(0);
    key_buffer.push_back(scan);
}

void input_clear_keys() {
    key_buffer.clear();
}

void input_set_mouse_position(int x, int y) {
    mouse_driver.x = x < 0 ? 0 : (x > 639 ? 639 : x);
    mouse_driver.y = y < 0 ? 0 : (y > 199 ? 199 : y);
}

void input_set_mouse_buttons(uint16_t buttons) {
    mouse_driver.buttons = buttons;
}

bool key_waiting() {
    vga_scan_out_if_due();
    platform_host()->pump_events();
    if (flight_tap_replaying())
        return flight_tap_replay_key_waiting();
    return !key_buffer.empty();
}

namespace {
uint8_t next_key() {
    if (flight_tap_replaying())
        return flight_tap_replay_read_key();
    if (key_buffer.empty())
        platform_host()->pump_events();
    // A lone 0 at the end of a scripted buffer has no partner: report 0 rather than wait forever.
    if (key_buffer.empty())
        return 0;
    const uint8_t code = key_buffer.front();
    key_buffer.pop_front();
    return code;
}

uint16_t driver_reset() {
    if (flight_tap_replaying())
        return flight_tap_replay_reset();
    if (!platform_host()->mouse_available())
        return 0;
    mouse_driver.x = 320;
    mouse_driver.y = 100;
    mouse_driver.buttons = 0;
    return 0xFFFF;
}
} // namespace

uint8_t read_key() {
    vga_scan_out_if_due();
    const uint8_t code = next_key();
    flight_tap_note_key(code);
    return code;
}

uint16_t mouse_reset() {
    const uint16_t result = driver_reset();
    flight_tap_note_reset(result);
    return result;
}

void mouse_read(uint16_t* buttons, uint16_t* x, uint16_t* y) {
    vga_scan_out_if_due();
    platform_host()->pump_events();
    if (flight_tap_replaying()) {
        flight_tap_replay_mouse(buttons, x, y);
    } else {
        *buttons = mouse_driver.buttons;
        *x = static_cast<uint16_t>(mouse_driver.x);
        *y = static_cast<uint16_t>(mouse_driver.y);
    }
    flight_tap_note_mouse(*buttons, *x, *y);
}
