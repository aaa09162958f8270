// Gravity pulls the camera towards a height above the map; the autopilot flies
// on three countdowns. Both draw from the program's shared Rand15, so the order
// of the draws below decides every later random choice.
#include "shell/autopilot.h"

#include "palette/palette_set.h"
#include "shell/commands.h"
#include "shell/flight_state.h"
#include "views/view_state.h"
#include "world/random.h"
#include "world/world_maps.h"

AutopilotTimers autopilot_timers = {200, 40, 600}; // countdowns to the next action, turn, palette

namespace {

constexpr int32_t ACTION_SPEED_STEP = 1024;
constexpr int32_t ACTION_CLIMB_STEP = 128;

int32_t draw(uint32_t n) {
    return static_cast<int32_t>(rand15_below(n));
}

void random_action() {
    autopilot_timers.action_timer = 101 + draw(100);
    switch (draw(10)) {
    case 0:
        flight.speed = wrapping_add(flight.speed, ACTION_SPEED_STEP);
        break;
    case 1:
        flight.speed = wrapping_add(flight.speed, -ACTION_SPEED_STEP);
        break;
    case 2:
        flight.climb_rate = wrapping_add(flight.climb_rate, ACTION_CLIMB_STEP);
        break;
    case 3:
        flight.climb_rate = wrapping_add(flight.climb_rate, -ACTION_CLIMB_STEP);
        break;
    case 4:
        toggle_map_view();
        break;
    default: // cruise
        flight.speed = -2001 - draw(1000);
        flight.climb_rate = -ACTION_CLIMB_STEP;
        break;
    }
}

void turn_decision() {
    autopilot_timers.turn_timer = draw(16);
    const int32_t t = draw(20);
    flight.turn_rate = t == 0 ? AUTOPILOT_TURN : (t == 1 ? -AUTOPILOT_TURN : 0);
}

} // namespace

void apply_gravity() {
    // The shading map, not the altitude map: over lakes this lies above the ground.
    const int32_t target =
        128 * shading_map[map_index(flight.prev_cell_x, flight.prev_cell_y)] + GROUND_CLEARANCE;
    if (view.cam_z < target) {
        view.cam_z = target;
    } else {
        const int32_t sunk = view.cam_z - GRAVITY_STEP;
        view.cam_z = sunk > target ? sunk : target;
    }
}

void run_autopilot() {
    flight.mouse_moved = false;
    if (--autopilot_timers.action_timer == -1)
        random_action();
    if (--autopilot_timers.turn_timer == -1)
        turn_decision();
    if (--autopilot_timers.palette_timer == -1) {
        autopilot_timers.palette_timer = PALETTE_PERIOD;
        if (!flight.map_view_on) {
            flight.palette_selection = next_palette_selection(flight.palette_selection);
        }
    }
}

void reset_autopilot() {
    autopilot_timers = {200, 40, 600};
}
