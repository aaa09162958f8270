/*
 * Builds a repeatable landscape from hashed noise and flies a camera over it, drawing one pilot
 * view per frame. The heights and shades go into the global maps, which the motion step then reads
 * to keep the camera 6000 above the ground. Make the hills first, then start the flight, then ask
 * for frames.
 */
#include "pilot_scene.h"

#include "display/planar_screen.h"
#include "shell/flight_state.h"
#include "views/pilot_view.h"
#include "views/view_state.h"
#include "world/world_maps.h"

uint32_t scene_hash(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352d;
    v ^= v >> 15;
    v *= 0x846ca68b;
    return v ^ (v >> 16);
}

void make_pilot_hills() {
    auto octave = [](int x, int y, int cell, uint32_t salt) {
        const int n = 512 / cell;
        // Lattice indices wrap at n, so the noise joins up at the map's edges: with cell 64,
        // corner 8 is corner 0.
        auto at = [&](int i, int j) {
            return static_cast<int>(scene_hash(salt + (i % n) * 97 + (j % n)) & 255);
        };
        const int i = x / cell, j = y / cell, ax = x % cell, ay = y % cell;
        const int top = at(i, j) * (cell - ay) + at(i, j + 1) * ay;
        const int bottom = at(i + 1, j) * (cell - ay) + at(i + 1, j + 1) * ay;
        // The four corner weights add up to cell * cell, so the result stays within 0 to 255.
        return (top * (cell - ax) + bottom * ax) / (cell * cell);
    };
    for (int x = 0; x < MAP_SIZE; ++x)
        for (int y = 0; y < MAP_SIZE; ++y) {
            // The grain adds up to 4, so the sum can reach 259 and is capped below.
            const int h = (octave(x, y, 64, 1) * 3 + octave(x, y, 16, 2)) / 4 +
                          static_cast<int>(scene_hash(x * 512 + y) % 5);
            altitude_map[x * 512 + y] = static_cast<uint8_t>(h > 255 ? 255 : h);
        }
    // A separate pass, because a slope needs the finished height of the next cell. A rise of 2
    // gives 128 + 16 = 144.
    for (int x = 0; x < MAP_SIZE; ++x)
        for (int y = 0; y < MAP_SIZE; ++y) {
            const int slope = altitude_map[map_index(x + 1, y)] - altitude_map[map_index(x, y)];
            const int c = 128 + slope * 8;
            shading_map[x * 512 + y] = static_cast<uint8_t>(c < 1 ? 1 : (c > 255 ? 255 : c));
        }
}

void start_pilot_flight(int32_t field_size) {
    set_planar_mode();
    view.field_size = field_size;
    set_field_size_half();
    view.cam_x = START_POSITION;
    view.cam_y = START_POSITION;
    flight.speed = -3000;
    flight.turn_rate = 7;
}

void pilot_flight_step() {
    step_motion();
    view.cam_z = 128 * altitude_map[map_index(view.cam_x >> 11, view.cam_y >> 11)] + 6000;
}

void pilot_flight_frame() {
    pilot_flight_step();
    render_pilot_view();
}
