// The map view of the world the program makes from a map file, as a PNG.
#pragma once

#include <string>

// Runs the program on the headless host with `map` as its world (seed 0,
// calendar 0), presses m after the first frame and keeps the second: the
// picture corvanta-render --seed 0 --time 0 --map MAP --press 1:m --frames 2
// --png PNG writes. False with a message when the PNG cannot be written.
bool write_map_preview(const std::string& map, const std::string& png, std::string& error);
