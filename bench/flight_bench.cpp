// A whole headless run as the renderer does it: genesis from seed 1, then 1000
// passes of the frame loop at field size 256 with the autopilot off.
#include "hosts/headless.h"
#include "machine/console_capture.h"
#include "shell/flight_state.h"
#include "shell/program.h"
#include "views/view_state.h"
#include "world/genesis.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {
uint32_t frames_to_fly = 1000;

void configure() {
    view.field_size = 256;
    set_field_size_half();
    flight.autopilot_on = false;
}
} // namespace

static void BM_Flight1000FramesField256(benchmark::State& state) {
    std::string out, err;
    for (auto _ : state) {
        headless_install();
        reset_program_state();
        world_seed_override = 1;
        console_set_capture(&out, &err);
        program_start();
        configure();
        while (program_pass() && frame_count < frames_to_fly) {
        }
        program_finish();
        console_set_capture(nullptr, nullptr);
        out.clear();
        benchmark::DoNotOptimize(frame_count);
    }
}
BENCHMARK(BM_Flight1000FramesField256)->Unit(benchmark::kMillisecond);
