// A host without a window: time is virtual and jumps to whatever the program
// waits for, so retrace waits and delays cost nothing.
#include "hosts/headless.h"

#include "hosts/virtual_clock.h"

namespace {
HeadlessConfig config; // the host's settings

bool display_available(const char** why) {
    // The reason is written only on refusal; on success the caller's pointer is left untouched.
    if (!config.display_available)
        *why = "the headless host was told there is no display";
    return config.display_available;
}
void video_mode_changed(uint8_t) {}
void present() {}
void pump_events() {}

TimeOfDay time_of_day() {
    // Counted in hundredths of a second since midnight, so the virtual clock can be added as one
    // number: 23:59:59.50 is 8639950.
    const int64_t start =
        ((config.start_time.hour * 60 + config.start_time.minute) * 60 + config.start_time.second) *
            100LL +
        config.start_time.hundredth;
    // 10000000 ns make one hundredth. The remainder wraps at midnight: one virtual second after
    // 23:59:59.50 gives 8640050, which becomes 50, or 00:00:00.50.
    const int64_t now = (start + virtual_clock_now_ns() / 10000000) % (24LL * 3600 * 100);
    TimeOfDay t;
    t.hundredth = static_cast<uint8_t>(now % 100);
    t.second = static_cast<uint8_t>(now / 100 % 60);
    t.minute = static_cast<uint8_t>(now / 6000 % 60);
    // No remainder is needed here: the wrap above keeps this below 24.
    t.hour = static_cast<uint8_t>(now / 360000);
    return t;
}
uint32_t calendar() {
    // Whole virtual seconds are added to the configured start, so the date moves on with delays
    // and retrace waits, not with real time.
    return config.calendar_seconds + static_cast<uint32_t>(virtual_clock_now_ns() / 1000000000);
}
bool mouse_available() {
    return config.mouse_available;
}

const HostOps HEADLESS_HOST = {
    .name = "headless",
    .display_available = display_available,
    .video_mode_changed = video_mode_changed,
    .now_ns = virtual_clock_now_ns,
    .pass_time = virtual_clock_pass_time,
    .present = present,
    .pump_events = pump_events,
    .delay = virtual_clock_delay,
    .time_of_day = time_of_day,
    .calendar_seconds = calendar,
    .mouse_available = mouse_available,
    .console_write = nullptr,
};
} // namespace

// Settings are stored and the clock, input and listener reset before the host is handed to the
// platform, so nothing carries over from an earlier run.
void headless_install(const HeadlessConfig& c) {
    config = c;
    virtual_clock_reset();
    input_clear_keys();
    input_set_mouse_position(320, 100);
    input_set_mouse_buttons(0);
    vga_set_retrace_listener(nullptr);
    platform_set_host(&HEADLESS_HOST);
}

int64_t headless_elapsed_ns() {
    return virtual_clock_now_ns();
}
void headless_press(uint8_t code) {
    input_push_code(code);
}
void headless_press_extended(uint8_t scan) {
    input_push_extended(scan);
}
void headless_set_mouse(int x, int y, uint16_t buttons) {
    input_set_mouse_position(x, y);
    input_set_mouse_buttons(buttons);
}
// Call after headless_install, which clears the listener.
void headless_on_retrace(void (*listener)(uint32_t)) {
    vga_set_retrace_listener(listener);
}
