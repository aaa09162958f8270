// Helpers shared by the tests: a fresh program state on the headless host.
#pragma once

#include "platform/hosts/headless.h"

#include <string>
#include <vector>

// Resets every global record and installs a headless host with the given settings.
void fresh_program(const HeadlessConfig& config = HeadlessConfig{});

// The whole program through its pass API, with observers: after_world runs once the
// world is made (before the flight is set up on it), after_pass after every pass.
// Either may be null. Returns the program's exit code.
int run_program_observed(void (*after_world)(), void (*after_pass)());

// Captures what the logic writes to the console while alive.
struct ConsoleCapture {
    std::string out, err;
    ConsoleCapture();
    ~ConsoleCapture();
};

// Presses scripted keys: a code as itself, a negative value -s as 0 then scan code s.
void press_script_keys(const std::vector<int>& keys);

// The displayed page as palette indices (64000 bytes).
std::string displayed_indices();
