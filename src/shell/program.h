// The program's spine: start-up, the frame loop and shutdown, as calls that any
// host or tool can drive itself (a browser runs one pass per animation callback).
#pragma once

#include "machine/platform.h"
#include "views/overlay.h"

#include <cstdint>

extern TimeOfDay start_time, end_time;
extern uint32_t frame_count;

void print_banner();
void print_exit_report();

// Start-up in full: banner, mouse and display probes, the world, the graphics mode
// and the start values. A failure (no display, an unreadable map) ends the process
// through process_exit, as the program itself does.
void program_start();
// The two halves of program_start, for tools that look at or change the world
// before the flight is set up on it.
void program_make_world();   // banner, probes, world creation
void program_begin_flight(); // graphics mode, start time, start values, first palette
// One pass of the frame loop; false once the flight has ended (after Escape's pass).
bool program_pass();
// What the overlay shows of the flight now: in a pass, the values it is drawn with.
OverlayValues pass_overlay_values();
// Shutdown: the end time, text mode, the exit report. Returns the exit code (0).
int program_finish();

// The whole program: program_start, passes until Escape, program_finish.
int run_program();
// Every global record back to its start value, as before the program's main work.
void reset_program_state();
