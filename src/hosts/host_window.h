// The window host (SDL2): the host a person runs the program on.
#pragma once

#include "hosts/window_gamepad.h"
#include "hosts/window_present.h"
#include "machine/host.h"

#include <string>

struct WindowSettings {
    int width = 960, height = 720; // the window's size when it opens
    bool fullscreen = false;
    Scaling scaling = SCALING_SHARP;
    // The title when the window opens (nullptr: "Corvanta"); the world is made by then.
    std::string (*title)() = nullptr;
    // Runs just before the program ends because the display went away.
    void (*before_display_lost_exit)() = nullptr;
    bool pause_on_focus_loss = false; // the flight pauses while the window lacks the focus
    PadMap gamepad = pad_default_map();
    // Settings to keep: the window's size when not fullscreen (0 x 0: unchanged), and
    // whether it is fullscreen.
    void (*window_changed)(int width, int height, bool fullscreen) = nullptr;
};

// Call before any thread is started (it may fork a short-lived GPU probe).
void window_host_install(const WindowSettings& settings = WindowSettings{});

// A picture to present instead of the emulated VGA's page (the high-resolution view),
// asked for at every presentation: given the size of the 4:3 area it fills in the
// window, in real pixels, it returns width x height palette indices (shown through the
// DAC, scaled smoothly to that area) or nullptr to present the page as usual.
// With own_shape the area is the whole window, and the picture is shown at its own shape
// with square pixels (see plan_scale).
using WindowPicture = const uint8_t* (*)(int fill_width, int fill_height, int* width, int* height);
void window_host_set_picture(WindowPicture picture, bool own_shape = false);
// How many screenshot key presses arrived since the last call (the program never sees them).
int window_take_screenshot_requests();
// Pause (the Pause key, a gamepad's Start, focus loss where the setting asks): between
// passes the flight waits in slices of this, the window kept alive and repainted, the
// emulated clock held. False at once when not paused; a signal, Escape or closing the
// window end the pause.
bool window_pause_slice();
bool window_paused();
void window_set_paused(bool paused);
// Whether the pointer is free (Ctrl+F10, or a pause): it then steers nothing.
bool window_pointer_free();
// What draws the window now: "surface" (SDL's plain window surface), a renderer's
// name (for example "opengl" or "software"), or "" without a window.
const char* window_backend_name();
