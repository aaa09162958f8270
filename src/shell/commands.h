// Keyboard and mouse commands, drained and polled once per frame.
#pragma once

#include <cstdint>

constexpr int32_t SPEED_STEP = 256;
constexpr int32_t TURN_STEP = 5;
constexpr int32_t CLIMB_STEP = 64;
constexpr int32_t MOUSE_TURN_DIVISOR = 160;

struct MouseState {
    bool mouse_present;
    int32_t mouse_x, mouse_y;
    int32_t mouse_buttons;
    int32_t steer_x, steer_y;
};
extern MouseState mouse;

void handle_keys();
void probe_mouse();
void read_mouse();
void steer_by_mouse();
void toggle_map_view();
void reset_mouse_state();
