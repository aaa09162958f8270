// Per-frame cost of the high-resolution view at 1440 x 1080 with 4 x 4 samples per cell
// and field size 256, on 1, 2, 4, 8 and 15 threads: "Time" is the wall time of a frame
// and "CPU" the whole process's processor time per frame (every thread's), so CPU over
// the one-thread time is what the threads cost beyond one core.
//   build/corvanta_bench --benchmark_filter=BM_HiresPilotView
#include "hosts/headless.h"
#include "machine/console_capture.h"
#include "machine/hires_threads.h"
#include "shell/flight_state.h"
#include "shell/program.h"
#include "views/hires_view.h"
#include "views/view_state.h"
#include "world/genesis.h"
#include "world/world_maps.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

// The world the program makes from seed 1, the camera at the start, fast and turning.
void start_bench_flight() {
    headless_install();
    reset_program_state();
    std::string out, err;
    console_set_capture(&out, &err);
    world_seed_override = 1;
    landscape_genesis();
    console_set_capture(nullptr, nullptr);
    view.field_size = 256;
    set_field_size_half();
    view.cam_x = START_POSITION;
    view.cam_y = START_POSITION;
    flight.speed = -3000;
    flight.turn_rate = 7;
}

// A flight over the world the program makes from seed 1, at the ground's clearance,
// turning slowly so that every sector and many altitudes are drawn. Each run draws the
// same 300 frames, so that a figure does not depend on how far the flight got.
void BM_HiresPilotView(benchmark::State& state) {
    start_bench_flight();
    const int threads = hires_threads_start(static_cast<int>(state.range(0)));
    HiresView hires;
    hires_view_setup(hires, 1440, 1080, 4);
    for (auto _ : state) {
        step_motion();
        view.cam_z = 128 * altitude_map[map_index(view.cam_x >> 11, view.cam_y >> 11)] + 6000;
        render_hires_view(hires, camera_from_view());
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = threads;
    hires_threads_start(1);
}
BENCHMARK(BM_HiresPilotView)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(15)
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

double process_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// What N busy cores cost this machine whatever the view does: the same 300 frames drawn
// by N threads at once, each into a picture of its own on one thread, so that nothing
// passes between them. "cpu_ms" is the processor time of one frame; its rise over the
// one-thread figure (a virtual machine's cores share the host's) lies under
// BM_HiresPilotView's CPU at N threads. "wall_ms" is the wall time of a frame on each
// thread.
void BM_HiresPilotViewApart(benchmark::State& state) {
    start_bench_flight();
    std::vector<ViewCamera> cameras;
    for (int i = 0; i < 300; ++i) {
        step_motion();
        view.cam_z = 128 * altitude_map[map_index(view.cam_x >> 11, view.cam_y >> 11)] + 6000;
        cameras.push_back(camera_from_view());
    }
    hires_threads_start(1);
    const int threads = static_cast<int>(state.range(0));
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double before = process_seconds();
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> drawing;
        for (int t = 0; t < threads; ++t)
            drawing.emplace_back([&cameras] {
                HiresView own;
                hires_view_setup(own, 1440, 1080, 4);
                for (const ViewCamera& camera : cameras)
                    render_hires_view(own, camera);
            });
        for (std::thread& t : drawing)
            t.join();
        cpu += process_seconds() - before;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double frames = static_cast<double>(state.iterations()) * threads * 300.0;
    state.counters["cpu_ms"] = 1e3 * cpu / frames;
    state.counters["wall_ms"] = 1e3 * wall / (static_cast<double>(state.iterations()) * 300.0);
    state.counters["threads"] = threads;
}
BENCHMARK(BM_HiresPilotViewApart)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(15)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
