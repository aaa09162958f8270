// Runs the program once as the options say and writes the outputs.
#pragma once

#include "render/render_options.h"

constexpr int RENDER_BAD_USAGE = 2;       // a bad option or value, or an output that cannot be made
constexpr int RENDER_OUTPUT_FAILED = 3;   // writing an output failed during or after the run
constexpr int RENDER_REPLAY_DIVERGED = 4; // a replay that is not the recorded flight

// The exit code: the program's own (0, or 1 when start-up failed, which ends
// the process before this returns), or one of the three above.
int run_render(const RenderOptions& options);
