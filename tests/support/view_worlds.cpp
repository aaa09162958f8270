/*
 * Builds repeatable terrain from a seed and puts the camera over it, either at fixed sweep points
 * or along a short flight. The maps must be made first, since low sweep cameras and the flight's
 * start take their height from them. Both ways of moving the camera write the shared view record,
 * so each replaces the other's position.
 */
#include "support/view_worlds.h"

#include "shell/flight_state.h"
#include "views/angle_table.h"
#include "views/view_state.h"
#include "world/world_maps.h"

uint32_t mix_hash(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352d;
    v ^= v >> 15;
    v *= 0x846ca68b;
    return v ^ (v >> 16);
}

namespace {

int height_at(int x, int y) {
    return altitude_map[map_index(x, y)];
}

} // namespace

void make_test_world(uint32_t seed) {
    auto lattice = [seed](int i, int j) {
        // The mask wraps the 16 x 16 lattice, so column 16 is column 0 and the hills meet across
        // the map's edges.
        return static_cast<int>(mix_hash(seed ^ static_cast<uint32_t>((i & 15) * 16 + (j & 15))) &
                                255);
    };
    for (uint32_t x = 0; x < 512; ++x)
        for (uint32_t y = 0; y < 512; ++y) {
            const int i = static_cast<int>(x / 32), j = static_cast<int>(y / 32);
            const int ax = static_cast<int>(x % 32), ay = static_cast<int>(y % 32);
            const int top = lattice(i, j) * (32 - ay) + lattice(i, j + 1) * ay;
            const int bottom = lattice(i + 1, j) * (32 - ay) + lattice(i + 1, j + 1) * ay;
            // The weights on each axis add up to 32, hence 1024. Halfway between corners of 100
            // and 200 this gives 150, then noise of -4 to 4 is added.
            int h = (top * (32 - ax) + bottom * ax) / 1024 +
                    static_cast<int>(mix_hash(seed + x * 512 + y) % 9) - 4;
            if (x >= 400 && y >= 400)
                h = static_cast<int>(mix_hash(seed * 3 + x * 512 + y) & 255);
            altitude_map[x * 512 + y] = static_cast<uint8_t>(h < 0 ? 0 : (h > 255 ? 255 : h));
        }
    // A second pass, because the slope reads the cell at x + 1, which the first pass fills later.
    for (uint32_t x = 0; x < 512; ++x)
        for (uint32_t y = 0; y < 512; ++y) {
            const int slope = height_at(static_cast<int>(x) + 1, static_cast<int>(y)) -
                              height_at(static_cast<int>(x), static_cast<int>(y));
            // A rise of 5 gives 158 plus noise of 0 to 6. The clamp starts at 1, so colour 0 never
            // appears in this map.
            const int c = 128 + slope * 6 + static_cast<int>(mix_hash(seed ^ (x * 512 + y)) % 7);
            shading_map[x * 512 + y] = static_cast<uint8_t>(c < 1 ? 1 : (c > 255 ? 255 : c));
        }
}

void place_camera(int32_t x, int32_t y, int32_t z, int32_t heading, int32_t field_size) {
    view.cam_x = x;
    view.cam_y = y;
    view.cam_z = z;
    view.heading = heading;
    angle_sin_cos(heading, &view.cosine, &view.sine);
    view.field_size = field_size;
    // Takes no size, so it is called once view.field_size holds the new one.
    set_field_size_half();
}

std::vector<SweepCamera> camera_sweep() {
    const int32_t headings[] = {0,    1,    317,  449,  450,  899,  900,  1111, 1349,
                                1350, 1800, 2249, 2250, 2700, 2901, 3149, 3150, 3599};
    // A cell is 2048 units wide: 1048575 is the last unit of cell 511, and the last place lies in
    // the rough corner.
    const int32_t places[][2] = {{8192, 8192},       {0, 0},
                                 {1048575, 1048575}, {2047, 1046533},
                                 {523001, 300777},   {430 * 2048 + 77, 440 * 2048 + 1900}};
    std::vector<SweepCamera> sweep;
    for (int32_t field : {64, 128, 192, 256})
        for (int32_t heading : headings)
            for (const auto& place : places)
                for (bool high : {false, true})
                    sweep.push_back({field, heading, place[0], place[1], high});
    return sweep;
}

void place_sweep_camera(const SweepCamera& c) {
    const int32_t ground = 128 * height_at(c.x >> 11, c.y >> 11) + GROUND_CLEARANCE;
    place_camera(c.x, c.y, c.high ? ALTITUDE_CEILING : ground, c.heading, c.field);
}

std::string describe(const SweepCamera& c) {
    return "field " + std::to_string(c.field) + " heading " + std::to_string(c.heading) + " at " +
           std::to_string(c.x) + "," + std::to_string(c.y) + (c.high ? " high" : " low");
}

// Heading and field size are left as they stand, so a repeatable flight needs them set beforehand.
void start_test_flight() {
    view.cam_x = START_POSITION;
    view.cam_y = START_POSITION;
    view.cam_z = 128 * shading_map[4 * 512 + 4] + START_HEIGHT_OFFSET;
    flight.turn_rate = 37;
    flight.speed = -5000;
}

void test_flight_step(int frame) {
    // True at frames 29, 59, 89 and 119. Each step builds on the last, so frames must run in order
    // from 0.
    if (frame % 30 == 29) {
        view.field_size =
            view.field_size + FIELD_SIZE_STEP > FIELD_SIZE_MAX ? 64 : view.field_size + 64;
        set_field_size_half();
    }
    flight.climb_rate = frame < 60 ? 300 : -500;
    step_motion();
}
