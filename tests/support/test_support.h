// Helpers shared by the tests: a fresh program state on the headless host.
#pragma once

#include "platform/headless.h"

#include <string>

// Resets every global record and installs a headless host with the given settings.
void fresh_program(const HeadlessConfig& config = HeadlessConfig{});

// Captures what the logic writes to the console while alive.
struct ConsoleCapture {
    std::string out, err;
    ConsoleCapture();
    ~ConsoleCapture();
};

// The displayed page as palette indices (64000 bytes).
std::string displayed_indices();
