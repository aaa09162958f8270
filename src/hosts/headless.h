// The headless host: no window, a virtual clock, scripted keys and mouse.
// Tests, tools and benchmarks run the program on it.
#pragma once

#include "machine/host.h"

#include <string>

struct HeadlessConfig {
    bool display_available = true;        // what the video BIOS query reports
    bool mouse_available = false;         // whether the mouse driver answers its reset
    uint32_t calendar_seconds = 0;        // the calendar clock (world seed source)
    TimeOfDay start_time = {12, 0, 0, 0}; // time of day when the host is installed
};

// Makes the headless host the platform's host and resets the emulated board.
void headless_install(const HeadlessConfig& config = HeadlessConfig{});
// Virtual time since the host was installed (advances by retrace waits and delays).
int64_t headless_elapsed_ns();
// Keys: raw codes, or 0 plus a scan code.
void headless_press(uint8_t code);
void headless_press_extended(uint8_t scan);
void headless_set_mouse(int x, int y, uint16_t buttons = 0);
// Called at each emulated retrace start, with the number of retraces so far.
void headless_on_retrace(void (*listener)(uint32_t retrace_count));
// process_exit calls this instead of ending the process (nullptr: end it).
void platform_set_exit_handler(void (*handler)(int code));
