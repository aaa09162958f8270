// Worlds and cameras for the views' tests: a made-up world with every kind of span,
// the camera placed by hand, and the sweep of cameras that holds a view to its reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A well-mixed 32-bit hash, the test worlds' noise.
uint32_t mix_hash(uint32_t v);

// Smooth hills on a 32-cell lattice with fine noise, one rough corner of pure noise,
// and colours that follow the slope: a world with every kind of span.
void make_test_world(uint32_t seed);

// The camera at (x, y, z) facing `heading`, looking `field_size` deep.
void place_camera(int32_t x, int32_t y, int32_t z, int32_t heading, int32_t field_size);

// One camera of the sweep: every field size of the key's cycle, the sector bounds and
// odd headings, ordinary places and ones whose march crosses the map's edges, each at
// the ground's clearance and at the ceiling.
struct SweepCamera {
    int32_t field, heading, x, y;
    bool high;
};
std::vector<SweepCamera> camera_sweep();
// Places the camera; its height at the ground's clearance follows the world now made.
void place_sweep_camera(const SweepCamera& camera);
// "field 128 heading 449 at 0,0 high", for failure messages.
std::string describe(const SweepCamera& camera);

// A flight through the frame loop's own motion step from the start position, turning,
// climbing for 60 frames and then sinking, one field size deeper every 30 frames (back
// to 64 after the deepest). start_test_flight sets it up over the world now made;
// test_flight_step(frame) moves the camera before frame `frame` is drawn.
constexpr int TEST_FLIGHT_FRAMES = 120;
void start_test_flight();
void test_flight_step(int frame);
