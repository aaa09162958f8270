// Screenshots of the window (F12): the displayed page at four times its size in
// 4:3, 1280 x 960, the picture corvanta-render --png --scale 4 makes of that frame;
// with --resolution the W x H picture on the screen, as corvanta-render --resolution
// WxH --png makes it.
#pragma once

#include <cstdint>
#include <string>

constexpr int SCREENSHOT_SCALE = 4;

// "corvanta-SEED-FRAME.png", or "corvanta-MAP-SEED-FRAME.png" for a flight over a map
// (MAP: the map file's name without directory and extension).
std::string screenshot_name(const std::string& map_file, uint32_t seed, uint32_t frame);
// Takes the displayed page (or the high-resolution picture) now and writes it in the
// background, saying on standard error and on the screen where it went (or why it
// could not be written).
void screenshot_take(const std::string& path, bool high_resolution = false);
// Waits for the screenshots still being written.
void screenshots_finish();
