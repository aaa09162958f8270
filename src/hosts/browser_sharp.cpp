// The browser edition's sharp view: the flight's frames drawn by the high-resolution
// view at the canvas's own pixels, on the page's one thread. The program computes and
// shows exactly as without it; the frames are noted at each retrace and a picture is
// made only when the page asks for one, once per frame it shows.
#include "machine/screen.h"
#include "shell/hires_frames.h"
#include "views/hires_view.h"

#include <emscripten/emscripten.h>

#include <vector>

namespace {

std::vector<uint32_t> sharp_rgba; // bytes R, G, B, 255 per pixel, as ImageData takes them

void note_flip(uint32_t) {
    hires_frames_note_flip();
}

int32_t chosen_detail(int32_t width, int32_t detail) {
    return detail > 0 ? detail : hires_default_detail(width);
}

} // namespace

extern "C" {

// After corvanta_start, before the flight's first pass: frames of width x height with
// detail x detail samples per cell (0: as dense as the pixels) are noted from now on.
// 0 (and none noted) for a size or detail that cannot be drawn.
// Width 0 turns the frames off.
EMSCRIPTEN_KEEPALIVE int corvanta_sharp_start(int width, int height, int detail) {
    vga_set_retrace_listener(nullptr);
    if (!hires_frames_setup(width, height, width == 0 ? 0 : chosen_detail(width, detail)))
        return 0;
    if (width != 0)
        vga_set_retrace_listener(note_flip);
    return 1;
}

// The detail that makes samples about as dense as the pixels, for a width.
EMSCRIPTEN_KEEPALIVE int corvanta_sharp_default_detail(int width) {
    return hires_default_detail(width);
}

// Another size or detail for the frames to come, keeping the flight's frames so far.
EMSCRIPTEN_KEEPALIVE int corvanta_sharp_resize(int width, int height, int detail) {
    return hires_frames_resize(width, height, chosen_detail(width, detail)) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int corvanta_sharp_width() {
    return hires_frames_width();
}
EMSCRIPTEN_KEEPALIVE int corvanta_sharp_height() {
    return hires_frames_height();
}

// The last noted frame's palette indices, width x height (nullptr before one).
EMSCRIPTEN_KEEPALIVE const uint8_t* corvanta_sharp_indices() {
    return hires_frames_on() ? hires_frames_picture() : nullptr;
}

// That frame in the DAC's colours as RGBA, or nullptr when there is none or it showed
// the map view (the page then shows the page as usual).
EMSCRIPTEN_KEEPALIVE const uint8_t* corvanta_sharp_rgba() {
    if (!hires_frames_on() || hires_frames_map_view())
        return nullptr;
    const uint8_t* const indices = hires_frames_picture();
    if (indices == nullptr)
        return nullptr;
    uint8_t dac[768];
    vga_dac_contents(dac);
    uint32_t colour[256];
    for (int i = 0; i < 256; ++i)
        colour[i] = 0xFF000000u | static_cast<uint32_t>(dac_to_8bit(dac[i * 3 + 2])) << 16 |
                    static_cast<uint32_t>(dac_to_8bit(dac[i * 3 + 1])) << 8 |
                    dac_to_8bit(dac[i * 3]);
    const size_t pixels =
        static_cast<size_t>(hires_frames_width()) * static_cast<size_t>(hires_frames_height());
    sharp_rgba.resize(pixels);
    for (size_t i = 0; i < pixels; ++i)
        sharp_rgba[i] = colour[indices[i]];
    return reinterpret_cast<const uint8_t*>(sharp_rgba.data());
}

} // extern "C"
