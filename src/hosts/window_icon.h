// The window's icon: the 64 x 64 application icon, built into the program so that it
// shows wherever the program was installed (or run from its build folder).
#pragma once

#include <SDL.h>

void window_icon_set(SDL_Window* window);
