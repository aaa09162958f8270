// The host's per-frame cost of turning the displayed page through the DAC into a picture,
// and of scaling that picture to the window.
#include "display/planar_screen.h"
#include "hosts/headless.h"
#include "hosts/window_present.h"

#include <benchmark/benchmark.h>

#include <vector>

static void BM_DisplayedPageToRgb(benchmark::State& state) {
    headless_install();
    set_planar_mode();
    for (uint32_t o = 0; o < VIDEO_WINDOW_SIZE; ++o)
        for (int p = 0; p < 4; ++p)
            video_planes.plane[p][o] = static_cast<uint8_t>(o * 7 + static_cast<uint32_t>(p));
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

// The window's scale of the picture into its output, per frame: the default window
// (960 x 720), fullscreen on 1920 x 1080 (a 1440 x 1080 picture) and the other scalings.
static void BM_ScalePicture(benchmark::State& state) {
    const Scaling scaling = static_cast<Scaling>(state.range(2));
    ScalePlan plan;
    plan_scale(plan, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), scaling);
    std::vector<uint32_t> picture(PICTURE_PIXELS);
    for (int i = 0; i < PICTURE_PIXELS; ++i)
        picture[static_cast<size_t>(i)] =
            0xFF000000u | static_cast<uint32_t>(static_cast<uint32_t>(i) * 2654435761u >> 8);
    std::vector<uint32_t> out(static_cast<size_t>(plan.area.w) * static_cast<size_t>(plan.area.h));
    for (auto _ : state) {
        scale_picture(plan, picture.data(), out.data(), plan.area.w);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_ScalePicture)
    ->Args({960, 720, SCALING_SHARP})
    ->Args({1920, 1080, SCALING_SHARP})
    ->Args({1920, 1080, SCALING_PIXEL})
    ->Args({1920, 1080, SCALING_SMOOTH})
    ->Args({3840, 2160, SCALING_SHARP})
    ->Unit(benchmark::kMicrosecond);

// The high-resolution view's picture (palette indices, 1440 x 1080) through the DAC's
// colours into the default window (960 x 720) and into fullscreen on 1920 x 1080.
static void BM_ScaleIndexedPicture(benchmark::State& state) {
    const int source_w = 1440, source_h = 1080;
    ScalePlan plan;
    plan_scale(plan, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
               SCALING_SMOOTH, source_w, source_h, true);
    std::vector<uint8_t> indices(static_cast<size_t>(source_w) * source_h);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    std::vector<uint32_t> colours(256);
    for (uint32_t i = 0; i < 256; ++i)
        colours[i] = 0xFF000000u | (i * 0x010203u);
    std::vector<uint32_t> out(static_cast<size_t>(plan.area.w) * static_cast<size_t>(plan.area.h));
    for (auto _ : state) {
        scale_indexed_picture(plan, indices.data(), colours.data(), out.data(), plan.area.w);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_ScaleIndexedPicture)
    ->Args({960, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);
