// The browser edition's sharp view compiled to WebAssembly, on one thread, over the
// scene of the native BM_RenderPilotView at field 256: per frame the high-resolution
// terrain, the picture composed from it and turned into the RGBA that the canvas takes,
// as the page does for each frame it shows. Prints a line for each size and detail,
// sharp_WxH_detailR_ms: the median of the per-frame times of 15 batches of 10 frames.
#include "hosts/headless.h"
#include "machine/screen.h"
#include "pilot_scene.h"
#include "shell/program.h"
#include "views/hires_compose.h"
#include "views/hires_view.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median_frame_ms(int32_t width, int32_t height, int32_t detail) {
    headless_install();
    reset_program_state();
    make_pilot_hills();
    start_pilot_flight(256);
    HiresView terrain;
    hires_view_setup(terrain, width, height, detail);
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint8_t> mask(OVERLAY_MASK_PIXELS, 0), picture(pixels);
    std::vector<uint32_t> rgba(pixels);
    uint32_t colour[256];
    for (uint32_t i = 0; i < 256; ++i)
        colour[i] = 0xFF000000u | i << 16 | i << 8 | i;
    auto frame = [&] {
        pilot_flight_step();
        render_hires_view(terrain, camera_from_view());
        compose_pilot_picture(terrain, mask.data(), picture.data());
        for (size_t i = 0; i < pixels; ++i)
            rgba[i] = colour[picture[i]];
    };
    constexpr int WARM_UP_FRAMES = 20;
    constexpr int BATCHES = 15;
    constexpr int FRAMES_PER_BATCH = 10;
    for (int i = 0; i < WARM_UP_FRAMES; ++i)
        frame();
    std::vector<double> frame_ms;
    for (int b = 0; b < BATCHES; ++b) {
        const double start = emscripten_get_now();
        for (int i = 0; i < FRAMES_PER_BATCH; ++i)
            frame();
        frame_ms.push_back((emscripten_get_now() - start) / FRAMES_PER_BATCH);
    }
    std::sort(frame_ms.begin(), frame_ms.end());
    return frame_ms[frame_ms.size() / 2];
}

} // namespace

int main() {
    const int32_t sizes[][2] = {{960, 720}, {1440, 1080}};
    for (const auto& size : sizes)
        for (int32_t detail = 1; detail <= 4; ++detail)
            std::printf("sharp_%dx%d_detail%d_ms %.2f\n", static_cast<int>(size[0]),
                        static_cast<int>(size[1]), static_cast<int>(detail),
                        median_frame_ms(size[0], size[1], detail));
    return 0;
}
