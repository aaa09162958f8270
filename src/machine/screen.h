// The emulated VGA seen from above: the displayed page and the DAC, read by hosts,
// outputs, tools and tests. The machine's public face; host.h is only for hosts.
#pragma once

#include <cstdint>

constexpr int PICTURE_WIDTH = 320;
constexpr int PICTURE_HEIGHT = 200;
constexpr int PICTURE_PIXELS = PICTURE_WIDTH * PICTURE_HEIGHT;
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
// A DAC's 768 stored values as the 768 8-bit levels of red, green and blue it shows.
void dac_levels(const uint8_t* dac, uint8_t* levels);
// A DAC's 256 colours as opaque 32-bit pixels: 0xAARRGGBB, or with red in the low byte
// (the bytes red, green, blue, alpha in memory, as a canvas's image data takes them).
enum class PixelOrder { ARGB, RGBA_BYTES };
void dac_colours(const uint8_t* dac, uint32_t* colours, PixelOrder order = PixelOrder::ARGB);

// Pictures of the screen at other sizes show, at each output pixel, the screen's pixel
// under its centre: column x of a picture `width` wide shows this screen column, row y
// of one `height` high this screen row (the identity at 320 x 200).
inline int32_t scaled_source_column(int32_t x, int32_t width) {
    return static_cast<int32_t>(((2 * int64_t{x} + 1) * PICTURE_WIDTH) / (2 * int64_t{width}));
}
inline int32_t scaled_source_row(int32_t y, int32_t height) {
    return static_cast<int32_t>(((2 * int64_t{y} + 1) * PICTURE_HEIGHT) / (2 * int64_t{height}));
}
// Called at every emulated retrace start that the logic observes; nullptr for none.
void vga_set_retrace_listener(void (*listener)(uint32_t retrace_count));
uint32_t vga_retrace_count();
// Runs the host's present() if a retrace latched a new frame since the last one.
void vga_scan_out_if_due();
// Back to the power-on state (text mode, cleared planes, mode 13h's default DAC).
void vga_reset();
