// Placeholder until this part lands.
#include "shell/commands.h"
#include "shell/flight_state.h"
#include "platform/platform.h"
MouseState mouse;
void handle_keys() { while (key_waiting()) { if (read_key() == 27) flight.quit_requested = true; flight.mouse_moved = false; } }
void probe_mouse() {}
void read_mouse() {}
void steer_by_mouse() {}
void toggle_map_view() {}
void reset_mouse_state() { mouse = MouseState{}; }
