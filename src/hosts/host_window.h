// The window host (SDL2): the host a person runs the program on.
#pragma once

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
// What draws the window now: "surface" (SDL's plain window surface), a renderer's
// name (for example "opengl" or "software"), or "" without a window.
const char* window_backend_name();
