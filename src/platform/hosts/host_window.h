// The window host (SDL2): the host a person runs the program on.
#pragma once

#include "platform/host.h"

void window_host_install();

// A picture to present instead of the emulated VGA's page (the high-resolution view),
// asked for at every presentation: given the size of the 4:3 area it fills in the
// window, in real pixels, it returns width x height palette indices (shown through the
// DAC, scaled smoothly to that area) or nullptr to present the page as usual.
using WindowPicture = const uint8_t* (*)(int fill_width, int fill_height, int* width, int* height);
void window_host_set_picture(WindowPicture picture);
