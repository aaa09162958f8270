// Per-frame cost of the pilot view, the hottest code of the program, at every field size.
#include "display/planar_screen.h"
#include "hosts/headless.h"
#include "machine/console_capture.h"
#include "shell/flight_state.h"
#include "shell/program.h"
#include "views/angle_table.h"
#include "views/column_filler.h"
#include "views/filler_kernels.h"
#include "views/pilot_view.h"
#include "views/view_state.h"
#include "web/pilot_scene.h"
#include "world/genesis.h"
#include "world/world_maps.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The world the program itself makes from seed 1, for comparison with the hills.
void make_generated_world() {
    std::string out, err;
    console_set_capture(&out, &err);
    world_seed_override = 1;
    landscape_genesis();
    console_set_capture(nullptr, nullptr);
}

// The scene's flight (web/pilot_scene.h) over the world.
void fly_and_render(benchmark::State& state, void (*make_world)()) {
    headless_install();
    reset_program_state();
    make_world();
    start_pilot_flight(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        pilot_flight_frame();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RenderPilotView(benchmark::State& state) {
    fly_and_render(state, make_pilot_hills);
}
BENCHMARK(BM_RenderPilotView)->Arg(64)->Arg(128)->Arg(192)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_RenderPilotViewGeneratedWorld(benchmark::State& state) {
    fly_and_render(state, make_generated_world);
}
BENCHMARK(BM_RenderPilotViewGeneratedWorld)
    ->Arg(64)
    ->Arg(128)
    ->Arg(192)
    ->Arg(256)
    ->Unit(benchmark::kMicrosecond);

// The filler's two parts over the calls of a real frame of the flight above (its 200th,
// at each field size), replayed: keeping each call's rows and colours (as the filler
// does, straight from the call's entries), and painting the kept frame at its end. The
// calls are put into the column buffer untimed, so neither figure includes the copy.
struct KeptFrame {
    int sets = 0;
    std::vector<std::array<ColumnEntry, 320>> entries;
};

KeptFrame keep_real_frame(int32_t field_size) {
    headless_install();
    reset_program_state();
    make_pilot_hills();
    start_pilot_flight(field_size);
    for (int i = 0; i < 200; ++i)
        pilot_flight_frame();
    KeptFrame frame;
    frame.sets = kept_frame_sets();
    frame.entries.resize(static_cast<size_t>(frame.sets));
    for (int set = 0; set < frame.sets; ++set)
        kept_frame_set(set, frame.entries[static_cast<size_t>(set)].data());
    return frame;
}

void BM_FillerKeepCallsFrame(benchmark::State& state) {
    const KeptFrame frame = keep_real_frame(static_cast<int32_t>(state.range(0)));
    static uint8_t rows[320], colours[320];
    for (auto _ : state) {
        for (int set = 1; set < frame.sets; ++set) {
            record_column_entries(frame.entries[static_cast<size_t>(set)].data(), rows, colours);
            benchmark::ClobberMemory();
        }
    }
}
BENCHMARK(BM_FillerKeepCallsFrame)
    ->Arg(64)
    ->Arg(128)
    ->Arg(192)
    ->Arg(256)
    ->Unit(benchmark::kMicrosecond);

void BM_FillerPaintFrame(benchmark::State& state) {
    const KeptFrame frame = keep_real_frame(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(view.prev_columns, frame.entries[0].data(), sizeof view.prev_columns);
        begin_frame_fill(frame.sets - 1);
        for (int set = 1; set < frame.sets; ++set) {
            std::memcpy(view.columns, frame.entries[static_cast<size_t>(set)].data(),
                        sizeof view.columns);
            fill_column_spans();
        }
        state.ResumeTiming();
        finish_frame_fill();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FillerPaintFrame)
    ->Arg(64)
    ->Arg(128)
    ->Arg(192)
    ->Arg(256)
    ->Unit(benchmark::kMicrosecond);

// What pausing and resuming the clock costs, which BM_FillerPaintFrame's figure includes.
void BM_PauseAndResume(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PauseAndResume);

} // namespace
