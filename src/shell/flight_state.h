// The flight's rates and mode flags, and the motion step run first in every frame.
#pragma once

#include <cstdint>

constexpr int32_t START_SPEED = -2000;
constexpr int32_t START_POSITION = 8192;
constexpr int32_t START_HEIGHT_OFFSET = 11024;
constexpr int32_t GROUND_CLEARANCE = 3024;
constexpr int32_t ALTITUDE_CEILING = 40832;

struct FlightState {
    int32_t speed;
    int32_t climb_rate;
    int32_t turn_rate;
    int32_t palette_selection;
    bool autopilot_on;
    bool gravity_on;
    int32_t mouse_y_sign;
    bool map_view_on;
    bool mouse_moved;
    bool quit_requested;
    int32_t prev_cell_x;
    int32_t prev_cell_y;
};
extern FlightState flight;

void step_motion();
// The flight as the start-up sets it up: start speed, selection 4, autopilot on,
// gravity and the map view off, no rates, the mouse's vertical sense +1.
void set_start_flight();
void reset_flight_state(); // the same, for tests and tools that start over
