// The window host (SDL2): the host a person runs the program on.
#pragma once

#include "platform/host.h"

void window_host_install();
