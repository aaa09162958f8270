// Output names that carry a frame number: one %d (with an optional width and
// zero flag, as in %05d); %% stands for a percent sign.
#pragma once

#include <cstdint>
#include <string>

// True when the name is acceptable; `numbered` tells whether it holds a %d.
bool check_frame_pattern(const std::string& pattern, bool& numbered, std::string& error);
// The name for one frame (a name without %d comes back with %% folded to %).
std::string frame_file_name(const std::string& pattern, uint32_t frame);
