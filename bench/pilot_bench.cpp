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
#include "views/vector.h"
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

// The scene's flight (web/pilot_scene.h) over the world: the same frames as the browser
// edition's bench (200 untimed, then 3,100), so that a figure does not depend on how far
// the flight got, and the two builds' figures compare.
constexpr int WARM_UP_FRAMES = 200;

// Every field size of the key's cycle.
void field_sizes(benchmark::internal::Benchmark* b) {
    for (const int field : {64, 128, 192, 256})
        b->Arg(field);
}
constexpr int TIMED_FRAMES = 3100;

void fly_and_render(benchmark::State& state, void (*make_world)()) {
    headless_install();
    reset_program_state();
    make_world();
    start_pilot_flight(static_cast<int32_t>(state.range(0)));
    for (int i = 0; i < WARM_UP_FRAMES; ++i)
        pilot_flight_frame();
    for (auto _ : state) {
        pilot_flight_frame();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RenderPilotView(benchmark::State& state) {
    fly_and_render(state, make_pilot_hills);
}
BENCHMARK(BM_RenderPilotView)
    ->Apply(field_sizes)
    ->Iterations(TIMED_FRAMES)
    ->Unit(benchmark::kMicrosecond);

void BM_RenderPilotViewGeneratedWorld(benchmark::State& state) {
    fly_and_render(state, make_generated_world);
}
BENCHMARK(BM_RenderPilotViewGeneratedWorld)
    ->Apply(field_sizes)
    ->Iterations(TIMED_FRAMES)
    ->Unit(benchmark::kMicrosecond);

// The filler's two parts over the calls of real frames of the flight above (at each
// field size): keeping each call's rows and colours (as the filler does, straight from
// the call's entries) over its 200th frame, and painting the kept frame at its end over
// its 200th to 215th in turn, so that the processor cannot learn one frame's branches by
// heart, as it would over thousands of runs of the same frame. The calls are put into
// the column buffer untimed, so neither figure includes the copy.
constexpr int REPLAYED_FRAMES = 16;

struct KeptFrame {
    int sets = 0;
    std::vector<std::array<ColumnEntry, 320>> entries;
};

std::vector<KeptFrame> keep_real_frames(int32_t field_size) {
    headless_install();
    reset_program_state();
    make_pilot_hills();
    start_pilot_flight(field_size);
    for (int i = 0; i < 199; ++i)
        pilot_flight_frame();
    std::vector<KeptFrame> frames(REPLAYED_FRAMES);
    for (KeptFrame& frame : frames) {
        pilot_flight_frame();
        frame.sets = kept_frame_sets();
        frame.entries.resize(static_cast<size_t>(frame.sets));
        for (int set = 0; set < frame.sets; ++set)
            kept_frame_set(set, frame.entries[static_cast<size_t>(set)].data());
    }
    return frames;
}

void BM_FillerKeepCallsFrame(benchmark::State& state) {
    const KeptFrame frame = keep_real_frames(static_cast<int32_t>(state.range(0)))[0];
    static uint8_t rows[320], colours[320];
    for (auto _ : state) {
        for (int set = 1; set < frame.sets; ++set) {
            record_column_entries(frame.entries[static_cast<size_t>(set)].data(), rows, colours);
            benchmark::ClobberMemory();
        }
    }
}
BENCHMARK(BM_FillerKeepCallsFrame)->Apply(field_sizes)->Unit(benchmark::kMicrosecond);

void BM_FillerPaintFrame(benchmark::State& state) {
    const std::vector<KeptFrame> frames = keep_real_frames(static_cast<int32_t>(state.range(0)));
    size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const KeptFrame& frame = frames[next++ % frames.size()];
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
BENCHMARK(BM_FillerPaintFrame)->Apply(field_sizes)->Unit(benchmark::kMicrosecond);

// What pausing and resuming the clock costs, which BM_FillerPaintFrame's figure includes.
void BM_PauseAndResume(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PauseAndResume);

// The floor of a frame at field size 256: the pieces that no way of drawing it avoids,
// each alone, at the sizes of a real frame of the flight above (12,560 visible samples
// over 128 bands, each band's line written and read across 320 columns, a 64,000-byte
// page). Their sum is what the pilot view could take at the least.
constexpr int FLOOR_SAMPLES = 12560;
constexpr int FLOOR_BANDS = 128;

// Each visible sample's column and row: two exact divisions, four samples at a time
// (built for AVX2 and the baseline, as the view is).
VECTOR_CLONES void divide_samples(const double* p, const double* k, const double* q, int32_t* x,
                                  int32_t* y) {
    for (int i = 0; i < FLOOR_SAMPLES; i += 4) {
        f64x4 pv, kv, qv;
        load_vector(pv, p + i);
        load_vector(kv, k + i);
        load_vector(qv, q + i);
        store_vector(x + i, __builtin_convertvector(pv / qv, i32x4));
        store_vector(y + i, __builtin_convertvector(kv / qv, i32x4));
    }
}

void BM_FloorDivisions(benchmark::State& state) {
    alignas(32) static double p[FLOOR_SAMPLES], k[FLOOR_SAMPLES], q[FLOOR_SAMPLES];
    alignas(32) static int32_t x[FLOOR_SAMPLES], y[FLOOR_SAMPLES];
    for (int i = 0; i < FLOOR_SAMPLES; ++i) {
        p[i] = 240.0 * (i % 300 - 150) * 2048;
        k[i] = 240.0 * 6000;
        q[i] = 2048.0 * (1 + i % 128);
    }
    for (auto _ : state) {
        divide_samples(p, k, q, x, y);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
    }
}
BENCHMARK(BM_FloorDivisions)->Unit(benchmark::kMicrosecond);

// Each visible sample's height and colour, each cell of the view's triangle read once
// from the maps in the order they lie (band d cells ahead is 4 d / 3 cells wide).
void BM_FloorMapReads(benchmark::State& state) {
    make_pilot_hills();
    static int32_t height[FLOOR_SAMPLES + 256];
    static uint8_t colour[FLOOR_SAMPLES + 256];
    for (auto _ : state) {
        int n = 0;
        for (int d = 1; d <= FLOOR_BANDS; ++d) {
            const int across = 4 * d / 3 + 1;
            const uint8_t* const altitude = altitude_map + map_index(100 + d, 200 - across / 2);
            const uint8_t* const shading = shading_map + map_index(100 + d, 200 - across / 2);
            for (int i = 0; i < across; ++i, ++n) {
                height[n] = altitude[i];
                colour[n] = shading[i];
            }
        }
        benchmark::DoNotOptimize(height);
        benchmark::DoNotOptimize(colour);
    }
}
BENCHMARK(BM_FloorMapReads)->Unit(benchmark::kMicrosecond);

// Each band's line across the screen, written as 320 rows and colours and read back,
// two entries to a vector, in one buffer that stays in the first-level cache.
void BM_FloorBandLines(benchmark::State& state) {
    static ColumnEntry line[320];
    static_assert(sizeof(ColumnEntry) == 8);
    uint64_t seed = 1;
    for (auto _ : state) {
        u64x2 sum = {0, 0};
        for (int b = 0; b < FLOOR_BANDS; ++b) {
            const u64x2 step = {2, 2};
            u64x2 entry = {seed, seed + 1};
            for (int x = 0; x < 320; x += 2, entry += step)
                store_vector(&line[x], entry);
            benchmark::ClobberMemory();
            for (int x = 0; x < 320; x += 2) {
                u64x2 read;
                load_vector(read, &line[x]);
                sum += read;
            }
            ++seed;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FloorBandLines)->Unit(benchmark::kMicrosecond);

// The picture into the page: 64,000 bytes.
void BM_FloorPageWrite(benchmark::State& state) {
    static uint8_t picture[64000], page[64000];
    uint8_t n = 0;
    for (auto _ : state) {
        picture[n] = n;
        std::memcpy(page, picture, sizeof page);
        benchmark::DoNotOptimize(page);
        ++n;
    }
}
BENCHMARK(BM_FloorPageWrite)->Unit(benchmark::kMicrosecond);

} // namespace
