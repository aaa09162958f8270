// The pilot view compiled to WebAssembly at field sizes 64, 128, 192 and 256, over the
// scene of the native BM_RenderPilotView, timed with the host's clock. Prints a line for
// each, pilot_view_fieldN_us: the median of the per-frame times of 31 batches of 100
// frames, in microseconds.
#include "hosts/headless.h"
#include "pilot_scene.h"
#include "shell/program.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median_frame_us(int32_t field_size) {
    headless_install();
    reset_program_state();
    make_pilot_hills();
    start_pilot_flight(field_size);
    constexpr int WARM_UP_FRAMES = 200; // lets the engine settle on its optimised code
    constexpr int BATCHES = 31;
    constexpr int FRAMES_PER_BATCH = 100;
    for (int i = 0; i < WARM_UP_FRAMES; ++i)
        pilot_flight_frame();
    std::vector<double> frame_us;
    for (int b = 0; b < BATCHES; ++b) {
        const double start = emscripten_get_now();
        for (int i = 0; i < FRAMES_PER_BATCH; ++i)
            pilot_flight_frame();
        frame_us.push_back((emscripten_get_now() - start) * 1000.0 / FRAMES_PER_BATCH);
    }
    std::sort(frame_us.begin(), frame_us.end());
    return frame_us[frame_us.size() / 2];
}

} // namespace

int main() {
    for (const int32_t field_size : {64, 128, 192, 256})
        std::printf("pilot_view_field%d_us %.1f\n", static_cast<int>(field_size),
                    median_frame_us(field_size));
    return 0;
}
