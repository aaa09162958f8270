// Per-frame cost of the pilot view, the hottest code of the program, at every field size.
#include "display/planar_screen.h"
#include "hosts/headless.h"
#include "machine/console_capture.h"
#include "shell/flight_state.h"
#include "shell/program.h"
#include "views/angle_table.h"
#include "views/column_filler.h"
#include "views/pilot_view.h"
#include "views/view_state.h"
#include "web/pilot_scene.h"
#include "world/genesis.h"
#include "world/world_maps.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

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

// The filler's share of a frame at field size 128: 64 bands whose lines come down the
// screen a few rows at a time over hills, then the closing band, batched as the pilot
// view batches them. The bands' buffers are made beforehand, a few frames of them.
void BM_FillColumnSpansFrame(benchmark::State& state) {
    headless_install();
    reset_program_state();
    set_planar_mode();
    constexpr int FRAMES = 4, BANDS = 65;
    static ColumnEntry frames[FRAMES][BANDS][320];
    for (uint32_t f = 0; f < FRAMES; ++f) {
        for (int band = 0; band < BANDS - 1; ++band)
            for (uint32_t x = 0; x < 320; ++x) {
                const uint32_t b = static_cast<uint32_t>(band);
                const int32_t hill =
                    static_cast<int32_t>((scene_hash(f + x / 24) % 40) * (b % 16)) / 16;
                frames[f][band][x] = {60 + band * 2 - hill +
                                          static_cast<int32_t>(scene_hash(f + x + b) % 3),
                                      static_cast<uint8_t>(100 + scene_hash(x + b) % 60)};
            }
        for (int x = 0; x < 320; ++x)
            frames[f][BANDS - 1][x] = {200, 90};
    }
    uint32_t n = 0;
    for (auto _ : state) {
        begin_frame_fill(BANDS);
        for (int band = 0; band < BANDS; ++band) {
            std::memcpy(view.columns, frames[n % FRAMES][band], sizeof view.columns);
            fill_column_spans();
        }
        finish_frame_fill();
        ++n;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FillColumnSpansFrame)->Unit(benchmark::kMicrosecond);

} // namespace
