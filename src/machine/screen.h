// The emulated VGA seen from above: the displayed page and the DAC, read by hosts,
// outputs, tools and tests. The machine's public face; host.h is only for hosts.
#pragma once

#include <cstdint>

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
