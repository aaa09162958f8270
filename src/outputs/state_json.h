// The flight state and the world's figures as JSON, for the --state, --trace and
// --dump-maps outputs of the hosts and tools.
#pragma once

#include <string>

// One JSON object (no line end) of the frame count, the camera, the rates, the
// flags, the view depth and the Rand15 state as they stand now.
std::string flight_state_json();
// One JSON object (no line end) describing the world just made.
std::string world_json();
