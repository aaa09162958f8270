// The program's spine: start-up, the frame loop and shutdown.
#pragma once

#include "platform/platform.h"

#include <cstdint>

extern TimeOfDay start_time, end_time;
extern uint32_t frame_count;

// Optional observers for tools; all null in the program itself.
struct RunHooks {
    void (*after_genesis)(); // the world is made, the screen not yet switched by the start-up
    void (*before_loop)();   // start-up done, before the first pass
    void (*end_of_pass)();   // after every pass of the frame loop
};
extern RunHooks run_hooks;

void print_banner();
void print_exit_report();
// Runs the whole program; returns its exit code (failures at start-up may end the process).
int run_program();
// Every global record back to its start value, as before the program's main work.
void reset_program_state();
