// The screen as a PNG file: the one picture writer of the window's screenshots and
// of corvanta-render's --png.
#pragma once

#include <cstdint>
#include <string>

// Writes the 320 x 200 screen (0xAARRGGBB pixels) scaled as screen_picture does
// (scale 0: 320 x 200; K: 320K x 240K); the file is complete or absent.
bool write_screen_png(const std::string& path, const uint32_t* screen, int scale,
                      std::string& error);
