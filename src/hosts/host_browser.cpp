// The browser host: the page's animation callback runs the passes, so a pass must
// never block. The retrace clock is therefore virtual, as on the headless host: a
// flip's wait returns at once, and each pass moves the clock on by one frame. The
// page paces the passes in real time and shows, at each animation frame, the page
// latched at the last emulated retrace. The time of day and the calendar come from
// the page's clock, console bytes go to the page's text panel, and during the
// start-up the host hands control back to the page at the program's delays and
// otherwise about once per animation frame (the start-up is built with Asyncify).
#include "hosts/host_browser.h"

#include "hosts/virtual_clock.h"

#include <emscripten/emscripten.h>

namespace {

// clang-format off
EM_JS(void, page_console_write, (int stream, const char* bytes, size_t count), {
    Module["corvantaConsole"](stream, HEAPU8.subarray(bytes, bytes + count));
});
// Suspends the start-up until the page wakes it (at its next animation frame).
EM_JS(void, page_next_frame, (), {
    Asyncify.handleSleep(function(wakeUp) { Module["corvantaYield"](wakeUp); });
});
EM_JS(void, page_video_mode, (int mode), {
    Module["corvantaVideoMode"](mode);
});
// Hours, minutes, seconds and hundredths of the local time, packed 7 bits each.
EM_JS(int, page_time_of_day, (), {
    const d = new Date();
    return (((d.getHours() << 7 | d.getMinutes()) << 7 | d.getSeconds()) << 7) |
           Math.floor(d.getMilliseconds() / 10);
});
EM_JS(double, page_calendar_seconds, (), {
    return Math.floor(Date.now() / 1000);
});
// clang-format on

// Everything the browser host owns.
struct BrowserHost {
    bool starting = false;     // the start-up is running and may be suspended
    double last_hand_back = 0; // page clock (ms) when control last went back to the page
    bool new_frame = false;
    uint8_t indices[PICTURE_PIXELS];
    uint8_t dac[768];
    uint32_t rgba[PICTURE_PIXELS]; // bytes R, G, B, 255 per pixel, as ImageData takes them
};
BrowserHost host;

// Work of about one frame's share, leaving the page time to lay out and paint.
constexpr double HAND_BACK_AFTER_MS = 12.0;

void hand_back_if_due() {
    if (!host.starting)
        return;
    if (emscripten_get_now() - host.last_hand_back < HAND_BACK_AFTER_MS)
        return;
    page_next_frame();
    host.last_hand_back = emscripten_get_now();
}

bool display_available(const char**) {
    return true;
}

void video_mode_changed(uint8_t mode) {
    page_video_mode(mode);
}

void present() {
    vga_displayed_indices(host.indices);
    vga_dac_contents(host.dac);
    uint32_t colour[256];
    dac_colours(host.dac, colour, PixelOrder::RGBA_BYTES);
    for (int i = 0; i < PICTURE_PIXELS; ++i)
        host.rgba[i] = colour[host.indices[i]];
    host.new_frame = true;
}

// Keys and pointer moves are put into the buffer and the driver by the page's event
// handlers, which run between passes.
void pump_events() {}

void delay(uint32_t milliseconds) {
    virtual_clock_delay(milliseconds);
    if (!host.starting)
        return;
    emscripten_sleep(milliseconds);
    host.last_hand_back = emscripten_get_now();
}

TimeOfDay time_of_day() {
    const int packed = page_time_of_day();
    TimeOfDay t;
    t.hour = static_cast<uint8_t>(packed >> 21 & 127);
    t.minute = static_cast<uint8_t>(packed >> 14 & 127);
    t.second = static_cast<uint8_t>(packed >> 7 & 127);
    t.hundredth = static_cast<uint8_t>(packed & 127);
    return t;
}

uint32_t calendar() {
    return static_cast<uint32_t>(page_calendar_seconds());
}

// A pointer (mouse, pen or finger) steers; the page has one wherever it runs.
bool mouse_available() {
    return true;
}

void console_sink(int stream, const char* bytes, size_t count) {
    page_console_write(stream, bytes, count);
    hand_back_if_due();
}

const HostOps BROWSER_HOST = {
    .name = "browser",
    .display_available = display_available,
    .video_mode_changed = video_mode_changed,
    .now_ns = virtual_clock_now_ns,
    .pass_time = virtual_clock_pass_time,
    .present = present,
    .pump_events = pump_events,
    .delay = delay,
    .time_of_day = time_of_day,
    .calendar_seconds = calendar,
    .mouse_available = mouse_available,
    .console_write = console_sink,
};

} // namespace

void browser_host_install() {
    virtual_clock_reset();
    host.starting = false;
    host.new_frame = false;
    for (uint32_t& pixel : host.rgba)
        pixel = 0xFF000000u; // opaque black
    input_clear_keys();
    input_set_mouse_position(320, 100);
    input_set_mouse_buttons(0);
    vga_set_retrace_listener(nullptr);
    platform_set_host(&BROWSER_HOST);
}

void browser_host_set_starting(bool starting) {
    host.starting = starting;
    host.last_hand_back = emscripten_get_now();
}

const uint8_t* browser_host_screen_rgba() {
    return reinterpret_cast<const uint8_t*>(host.rgba);
}

bool browser_host_take_new_frame() {
    const bool fresh = host.new_frame;
    host.new_frame = false;
    return fresh;
}
