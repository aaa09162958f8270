// Gamepads and joysticks through SDL's game controller API, plugged in before or during
// a flight: the left stick steers as the mouse does, buttons give the program's keys
// (one table with the browser edition's), Start pauses and Back ends the flight.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

enum PadAction {
    PAD_NONE,
    PAD_AUTOPILOT, // A
    PAD_STOP,      // space: keypad 5
    PAD_MAP,       // M
    PAD_PALETTE,   // P
    PAD_FASTER,    // +
    PAD_SLOWER,    // -
    PAD_FIELD,     // F
    PAD_GRAVITY,   // G
    PAD_PAUSE,     // the window's pause
    PAD_QUIT,      // Escape
    PAD_ACTIONS
};

// The buttons that take an action, by SDL's names ("a", "leftshoulder", ...).
constexpr int PAD_BUTTONS = 15; // SDL_CONTROLLER_BUTTON_A .. DPAD_RIGHT
struct PadMap {
    PadAction button[PAD_BUTTONS];
};
PadMap pad_default_map();
const char* pad_action_name(PadAction a);
bool pad_action_from_name(const std::string& name, PadAction& a);
// SDL's name of button b (0..PAD_BUTTONS-1).
const char* pad_button_name(int b);

// The stick's deflection (-32768..32767 on each axis) as the mouse driver's position
// around the centre (320, 100), with the dead zone.
constexpr int PAD_DEAD_ZONE = 8000;
void pad_stick_to_driver(int axis_x, int axis_y, int& driver_x, int& driver_y);

// What a button press asks of the window: a key for the program, or the window's pause.
struct PadPress {
    enum Kind { NOTHING, CODE, EXTENDED, PAUSE } kind = NOTHING;
    uint8_t code = 0;
};
PadPress pad_press(const PadMap& map, int button);

// ---- the window's side ------------------------------------------------------------
// Opens the game controller subsystem (and the controllers already plugged in).
void window_gamepad_start(const PadMap& map);
// One SDL event; true when it was a controller's. A button's press goes to `on_press`;
// a moved stick sets the mouse position.
bool window_gamepad_event(const SDL_Event& e, void (*on_press)(const PadPress& press));
// How many controllers are open.
int window_gamepad_count();

// For tests of the whole program: CORVANTA_TEST_GAMEPAD="PASS:CONTROL=VALUE ..." plugs
// SDL's virtual controller in at start and sets its controls just before those passes
// (CONTROL: a button's name with 1 or 0, or leftx / lefty with -32768..32767).
void window_gamepad_script_step(uint32_t pass);
