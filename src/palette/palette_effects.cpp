// Placeholder until this part lands.
#include "palette/palette_effects.h"
uint8_t sky_source = 0;
Palette work_palette;
const int BAND_LENGTHS[3] = {32, 64, 128};
void next_sky_colour() {}
void cycle_palette(Palette&) {}
void random_palette(Palette&) {}
void reset_palette_effects() { sky_source = 0; }
