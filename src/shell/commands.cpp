// Keyboard and mouse commands: the keyboard is drained once per frame, then the
// mouse is polled and, when it moved, replaces the turn and climb rates.
#include "shell/commands.h"

#include "machine/platform.h"
#include "palette/palette_effects.h"
#include "palette/palette_set.h"
#include "shell/flight_state.h"
#include "views/view_state.h"
#include "world/random.h"
#include "world/world_maps.h"

// Turns keys and mouse movement into changes of the shared flight, view and palette state.
// handle_keys empties the key queue, sending the byte after a 0 to extended_key and other codes,
// with letters in lower case, to main_key. steer_by_mouse overwrites the turn and climb rates, but
// only when the position differs from the one last used, so rates set by keys last until the mouse
// moves.
MouseState mouse; // presence, position and the position last used for steering

namespace {

constexpr uint8_t KEY_ESCAPE = 27;
// These values overlap letters, 0x48 being "H" as well, so they have meaning only after a 0 byte.
constexpr uint8_t SCAN_UP = 0x48;
constexpr uint8_t SCAN_DOWN = 0x50;
constexpr uint8_t SCAN_LEFT = 0x4B;
constexpr uint8_t SCAN_RIGHT = 0x4D;
constexpr uint8_t SCAN_CENTRE = 0x4C;

void next_field_size() {
    // Wraps to one step rather than to zero, so the field never becomes empty.
    if (view.field_size + FIELD_SIZE_STEP > FIELD_SIZE_MAX)
        view.field_size = FIELD_SIZE_STEP;
    else
        view.field_size += FIELD_SIZE_STEP;
    set_field_size_half();
}

void main_key(uint8_t code) {
    switch (code) {
    case KEY_ESCAPE:
        flight.quit_requested = true;
        break;
    // Forward flight is a negative speed, as in the autopilot's cruise, so "+" subtracts.
    case '+':
        flight.speed = wrapping_add(flight.speed, -SPEED_STEP);
        break;
    case '-':
        flight.speed = wrapping_add(flight.speed, SPEED_STEP);
        break;
    case 'a':
        flight.autopilot_on = !flight.autopilot_on;
        break;
    case 'c':
        cycle_palette(work_palette);
        break;
    case 'f':
        next_field_size();
        break;
    case 'g':
        flight.gravity_on = !flight.gravity_on;
        break;
    case 'j':
        // Takes effect at the next mouse movement; the present climb rate stays.
        flight.mouse_y_sign = -flight.mouse_y_sign;
        break;
    case 'm':
        toggle_map_view();
        break;
    case 'p':
        flight.palette_selection = next_palette_selection(flight.palette_selection);
        break;
    case 'r':
        random_palette(work_palette);
        break;
    case 's':
        next_sky_colour();
        break;
    default:
        break;
    }
}

void extended_key(uint8_t scan) {
    switch (scan) {
    case SCAN_UP:
        flight.climb_rate = wrapping_add(flight.climb_rate, CLIMB_STEP);
        break;
    case SCAN_DOWN:
        flight.climb_rate = wrapping_add(flight.climb_rate, -CLIMB_STEP);
        break;
    case SCAN_LEFT:
        flight.turn_rate = wrapping_add(flight.turn_rate, -TURN_STEP);
        break;
    case SCAN_RIGHT:
        flight.turn_rate = wrapping_add(flight.turn_rate, TURN_STEP);
        break;
    case SCAN_CENTRE:
        flight.speed = 0;
        flight.turn_rate = 0;
        flight.climb_rate = 0;
        break;
    default:
        break;
    }
}

} // namespace

void handle_keys() {
    while (key_waiting()) {
        uint8_t code = read_key();
        if (code >= 'A' && code <= 'Z')
            code = static_cast<uint8_t>(code + 32);
        // Scan codes are compared as they come: 0 then 68h is no "h".
        if (code == 0)
            extended_key(read_key());
        else
            main_key(code);
        flight.mouse_moved = false;
    }
}

void toggle_map_view() {
    flight.map_view_on = !flight.map_view_on;
    // The two start palettes are kept across the switch; with another one selected, one of the two
    // is drawn. That draw uses the shared generator, so it shifts later random choices.
    if (flight.palette_selection != START_PALETTE && flight.palette_selection != START_PALETTE + 1)
        flight.palette_selection = START_PALETTE + static_cast<int32_t>(rand15_below(2));
}

void probe_mouse() {
    // 0xFFFF is the mouse driver's answer to a reset when a mouse is there. read_mouse then fills
    // the position but not steer_x and steer_y, so the next steer_by_mouse acts unless they happen
    // to match.
    if (mouse_reset() == 0xFFFF) {
        mouse.mouse_present = true;
        read_mouse();
    } else {
        mouse.mouse_present = false;
    }
}

void read_mouse() {
    uint16_t buttons = 0, x = 0, y = 0;
    mouse_read(&buttons, &x, &y);
    mouse.mouse_buttons = buttons;
    mouse.mouse_x = x / 2;
    mouse.mouse_y = y;
}

void steer_by_mouse() {
    read_mouse();
    if (mouse.mouse_x == mouse.steer_x && mouse.mouse_y == mouse.steer_y)
        return;
    flight.mouse_moved = true;
    mouse.steer_x = mouse.mouse_x;
    mouse.steer_y = mouse.mouse_y;

    const int32_t h = mouse.steer_x - SCREEN_CENTER_X;
    // Squaring gives fine control near the centre but loses the sign, which the negative divisor
    // restores: h = 40 gives 10, h = -40 gives -10. Up to 12 pixels off centre, 144 / 160 is 0 and
    // there is no turn.
    flight.turn_rate = h >= 0 ? (h * h) / MOUSE_TURN_DIVISOR : (h * h) / -MOUSE_TURN_DIVISOR;

    const int32_t v = mouse.steer_y - SCREEN_CENTER_Y;
    // With mouse_y_sign at 1, 20 rows above the centre give 400 >> 3 = 50 and 20 below give -50.
    // The floor makes the middle uneven: one row above gives 0, one below gives -1.
    const int32_t p = v < 0 ? v * v * flight.mouse_y_sign : v * v * -flight.mouse_y_sign;
    flight.climb_rate = p >> 3; // arithmetic: a floor division by 8
}

void reset_mouse_state() {
    mouse = MouseState{};
}
