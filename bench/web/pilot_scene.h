// The scene of the native BM_RenderPilotView (bench/pilot_bench.cpp), step for step,
// so that the browser edition's figure compares with it: smooth hills, and a flight
// over them at a fixed clearance, turning slowly, so that every sector and many
// altitudes are drawn. A change to the native scene belongs here too.
#pragma once

#include <cstdint>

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
