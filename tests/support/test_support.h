// Helpers shared by the tests: a fresh program state on the headless host.
#pragma once

#include "hosts/headless.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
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

// A fresh program in the planar mode, both pages clear.
void fresh_screen();
// Pixel (x, y) of the back page.
uint8_t back_page_pixel(int x, int y);
using Pixels = std::vector<std::pair<int, int>>; // (x, y), in row-major order
// Every pixel of colour 255 in the back page; also checks that nothing else changed.
Pixels lit_pixels();

// What the column filler leaves: the back page's four planes, and both column buffers'
// rows and colours.
struct FillerState {
    std::vector<uint8_t> page;
    std::vector<int32_t> buffers;
};
FillerState filler_state();

// The sum of the 512 x 512 bytes of a world map: a quick fingerprint of a made world.
uint64_t map_sum(const uint8_t* map);

// The displayed page as palette indices (64000 bytes).
std::string displayed_indices();

// The whole file's bytes ("" when it cannot be read).
std::string read_file(const std::string& path);

// A directory of its own per test under the system's temporary directory, removed afterwards.
struct TempDir {
    std::filesystem::path path;
    TempDir();
    ~TempDir();
    // Writes a file of these bytes in the directory; returns its path.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const;
};
