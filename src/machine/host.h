// What a host (window, headless, browser) provides to the platform layer.
// Only the machine layer (src/machine) and the hosts (src/hosts) see this; everything
// else reads the screen through machine/screen.h.
#pragma once

#include "machine/platform.h"
#include "machine/screen.h"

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
