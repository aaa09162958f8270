// The flight's rates and flags, and the per-frame turn, move and altitude clamp.
#include "shell/flight_state.h"

#include "palette/palette_set.h"
#include "views/angle_table.h"
#include "views/view_state.h"
#include "world/world_maps.h"

FlightState flight; // rates and mode flags of the one flight

namespace {

// The fold by repeated additions or subtractions of WORLD_SIZE ends on the one
// value in 0..WORLD_SIZE-1 congruent to the sum; since WORLD_SIZE is a power of two
// that is the sum's low 20 bits. The sum is formed in 64 bits, so a displacement of
// two billion units neither overflows nor needs two thousand loop passes.
int32_t wrap_position(int32_t position, int64_t displacement) {
    return static_cast<int32_t>((static_cast<int64_t>(position) + displacement) & (WORLD_SIZE - 1));
}

// Same idea for the heading: the repeated folds give the sum's residue in 0..3599.
int32_t fold_heading(int64_t heading) {
    int64_t folded = heading % ANGLE_STEPS;
    if (folded < 0)
        folded += ANGLE_STEPS;
    return static_cast<int32_t>(folded);
}

} // namespace

void step_motion() {
    view.heading = fold_heading(static_cast<int64_t>(view.heading) + flight.turn_rate);
    angle_sin_cos(view.heading, &view.cosine, &view.sine);

    // Truncating division, not a shift: 45 degrees at -2000 must give 1414, not 1415.
    const int64_t dx =
        static_cast<int64_t>(flight.speed) * -static_cast<int64_t>(view.sine) / 65536;
    const int64_t dy = static_cast<int64_t>(flight.speed) * view.cosine / 65536;

    flight.prev_cell_x = view.cam_x >> CELL_SHIFT;
    flight.prev_cell_y = view.cam_y >> CELL_SHIFT;
    view.cam_x = wrap_position(view.cam_x, dx);
    view.cam_y = wrap_position(view.cam_y, dy);

    // The ground is that of the cell the frame began in, not the one just entered.
    // The altitude sum is taken in 64 bits so an absurd climb rate clamps instead of wrapping.
    const int64_t z = static_cast<int64_t>(view.cam_z) + flight.climb_rate;
    const int32_t ground =
        128 * altitude_map[map_index(flight.prev_cell_x, flight.prev_cell_y)] + GROUND_CLEARANCE;
    if (z < ground) {
        view.cam_z = ground;
        flight.climb_rate = 0;
    } else if (z > ALTITUDE_CEILING) {
        view.cam_z = ALTITUDE_CEILING;
        flight.climb_rate = 0;
    } else {
        view.cam_z = static_cast<int32_t>(z);
    }
}

void set_start_flight() {
    flight = FlightState{};
    flight.speed = START_SPEED;
    flight.palette_selection = START_PALETTE;
    flight.autopilot_on = true;
    flight.mouse_y_sign = 1;
}

void reset_flight_state() {
    set_start_flight();
}
