// What a host (window, headless, browser) provides to the platform layer.
// Only files inside src/platform and the hosts' own entry points see this.
#pragma once

#include "platform.h"

struct HostOps {
    const char* name;
    // True when the host can show the graphics screen; *why explains a false.
    bool (*display_available)(const char** why);
    // The video BIOS switched mode (0x03 text, 0x13 graphics): open or close the picture.
    void (*video_mode_changed)(uint8_t mode);
    // Monotonic nanoseconds; the retrace is emulated from this clock.
    int64_t (*now_ns)();
    // After a read of the retrace status, let time pass towards the next change
    // of the status at next_edge_ns (a real host sleeps part of it, a virtual one jumps).
    void (*pass_time)(uint8_t status, int64_t next_edge_ns);
    // Show the latched page through the DAC (called once per retrace, after the
    // palette writes that follow the flip).
    void (*present)();
    // Move pending input events into the keyboard buffer and the mouse driver.
    void (*pump_events)();
    void (*delay)(uint32_t milliseconds);
    TimeOfDay (*time_of_day)();
    uint32_t (*calendar_seconds)();
    bool (*mouse_available)();
    // Where console bytes go instead of descriptors 1 and 2 (nullptr: the descriptors),
    // for a host whose console is not a terminal or a file, such as a page's text panel.
    void (*console_write)(int stream, const char* bytes, size_t count);
};

void platform_set_host(const HostOps* host);
const HostOps* platform_host();
// A reason in plain words that process_exit shows on standard error after a failure.
void platform_set_exit_note(const char* note);

// ---- shared input state that hosts feed ---------------------------------------
void input_push_code(uint8_t code);     // one byte into the keyboard buffer
void input_push_extended(uint8_t scan); // 0 then the scan code
void input_clear_keys();
void input_set_mouse_position(int x, int y); // clamped to 0..639, 0..199
void input_set_mouse_buttons(uint16_t buttons);

// ---- the emulated VGA, for hosts -------------------------------------------------
constexpr int PICTURE_WIDTH = 320;
constexpr int PICTURE_HEIGHT = 200;
constexpr int PICTURE_PIXELS = PICTURE_WIDTH * PICTURE_HEIGHT;
uint8_t vga_current_mode();
uint32_t vga_displayed_start(); // plane offset latched at the last retrace
// The displayed page as palette indices, pixel (x, y) at y * 320 + x.
void vga_displayed_indices(uint8_t* out);
// The displayed page through the DAC as 0xAARRGGBB pixels.
void vga_displayed_rgb(uint32_t* out);
// A 6-bit DAC value as the 8-bit level a screen shows (the top bits repeated below).
inline uint8_t dac_to_8bit(uint8_t v) {
    v &= 63;
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}
// DAC entries as stored (6-bit values), 768 bytes.
void vga_dac_contents(uint8_t* out);
// Called at every emulated retrace start that the logic observes; nullptr for none.
void vga_set_retrace_listener(void (*listener)(uint32_t retrace_count));
uint32_t vga_retrace_count();
// Runs the host's present() if a retrace latched a new frame since the last one.
void vga_scan_out_if_due();
// Back to the power-on state (text mode, cleared planes, mode 13h's default DAC).
void vga_reset();
