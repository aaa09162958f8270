// The screen as a PNG file: the one picture writer of the window's screenshots and
// of corvanta-render's --png, so that both make the same file of the same frame.
#pragma once

#include "outputs/pictures.h"

#include <string>

// Writes the frame scaled as screen_indexed_picture scales it (scale 0: 320 x 200;
// K: 320K x 240K; a frame of another size as it is) as a palette PNG; the file is
// complete or absent.
bool write_screen_png(const std::string& path, const ScreenFrame& frame, int scale,
                      std::string& error);
