// The host's per-frame cost of turning the displayed page through the DAC into a picture.
#include "display/planar_screen.h"
#include "platform/hosts/headless.h"

#include <benchmark/benchmark.h>

#include <vector>

static void BM_DisplayedPageToRgb(benchmark::State& state) {
    headless_install();
    set_planar_mode();
    for (uint32_t o = 0; o < VIDEO_WINDOW_SIZE; ++o)
        for (int p = 0; p < 4; ++p)
            video_planes.plane[p][o] = static_cast<uint8_t>(o * 7 + p);
    flip_pages();
    std::vector<uint32_t> rgb(PICTURE_PIXELS);
    for (auto _ : state) {
        vga_displayed_rgb(rgb.data());
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DisplayedPageToRgb)->Unit(benchmark::kMicrosecond);

static void BM_ClearBackPage(benchmark::State& state) {
    headless_install();
    set_planar_mode();
    for (auto _ : state) {
        clear_back_page(0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ClearBackPage)->Unit(benchmark::kMicrosecond);
