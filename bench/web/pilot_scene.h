// The scene of the pilot view's benchmarks, native (bench/pilot_bench.cpp) and in the
// browser edition, so that their figures compare: smooth hills, and a flight over them
// at a fixed clearance, turning slowly, so that every sector and many altitudes are drawn.
#pragma once

#include <cstdint>

// A well-mixed 32-bit hash, the scene's noise.
uint32_t scene_hash(uint32_t v);

// Heights from value noise on lattices of 64 and 16 cells plus a little grain, colours
// from the slope, standing in for a generated world.
void make_pilot_hills();
// The flight's start: the planar screen, this view depth, the camera at the start
// position, a fast speed and a slow turn. The world must already be made.
void start_pilot_flight(int32_t field_size);
// The motion step and the camera held above the ground.
void pilot_flight_step();
// One frame of the flight: that step, then the view.
void pilot_flight_frame();
