// Per-frame cost of the map view and of the instrument overlay.
#include "display/planar_screen.h"
#include "hosts/headless.h"
#include "views/map_view.h"
#include "views/overlay.h"
#include "views/view_state.h"
#include "world/world_maps.h"

#include <benchmark/benchmark.h>

static void BM_RenderMapView(benchmark::State& state) {
    headless_install();
    set_planar_mode();
    // 512 times 13 is 6656, a multiple of 256, so without the i >> 9 term each run of 512 cells
    // would repeat the same bytes; with it, each is one shade higher than the one before.
    for (int i = 0; i < MAP_CELLS; ++i)
        shading_map[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
    // Equal sine and cosine hold a diagonal heading for the whole run.
    view.sine = 46341;
    view.cosine = 46341;
    int32_t step = 0;
    for (auto _ : state) {
        // A moving camera, so the window wraps differently from frame to frame.
        view.cam_x = (step * 3001) & (WORLD_SIZE - 1);
        view.cam_y = (step * 5003) & (WORLD_SIZE - 1);
        ++step;
        render_map_view();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RenderMapView)->Unit(benchmark::kMicrosecond);

static void BM_DrawOverlay(benchmark::State& state) {
    headless_install();
    set_planar_mode();
    OverlayValues values = {true, 200, 150, 123, 456, 23456, -2500, true, true};
    for (auto _ : state) {
        draw_overlay(values);
        // Changes one value between calls, so that no two successive overlays get identical input;
        // the mask takes 511 back to 0.
        values.prev_cell_x = (values.prev_cell_x + 1) & 511;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawOverlay)->Unit(benchmark::kMicrosecond);
