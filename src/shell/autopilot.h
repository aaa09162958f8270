// Gravity and the autopilot, run at the end of every frame when switched on.
#pragma once

#include <cstdint>

constexpr int32_t GRAVITY_STEP = 128;
constexpr int32_t AUTOPILOT_TURN = 15;
constexpr int32_t PALETTE_PERIOD = 600;

struct AutopilotTimers {
    int32_t action_timer;
    int32_t turn_timer;
    int32_t palette_timer;
};
extern AutopilotTimers autopilot_timers;

void apply_gravity();
void run_autopilot();
void reset_autopilot();
