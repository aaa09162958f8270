// The six computed palettes and the DAC access they and the effects use.
#pragma once

#include <cstdint>

constexpr int PALETTE_COUNT = 6;
constexpr int NO_SELECTION = 4095;
constexpr int32_t START_PALETTE = 4; // the selection at start, and one of the two map-view palettes
constexpr uint8_t SKY_COLOUR = 0;
constexpr uint8_t OVERLAY_COLOUR = 255;

struct Palette {
    uint8_t rgb[768]; // entry k at 3k: red, green, blue
};

extern int applied_selection; // the selection last written into the DAC

void apply_palette(int selection);
// The bytes apply_palette sends for a selection (before the DAC keeps 6 bits).
void compute_palette(int selection, Palette& out);
void write_dac(int start, int count, const uint8_t* rgb);
void read_dac(int start, int count, uint8_t* rgb);
void reset_palette_set();
// The palette key's and the autopilot's step: the next selection, 5 going back to 0.
inline int32_t next_palette_selection(int32_t selection) {
    return selection + 1 == PALETTE_COUNT ? 0 : selection + 1;
}
