// Placeholder until this part lands.
#include "palette/palette_set.h"
int applied_selection = NO_SELECTION;
void apply_palette(int) {}
void compute_palette(int, Palette&) {}
void write_dac(int, int, const uint8_t*) {}
void read_dac(int, int, uint8_t*) {}
void reset_palette_set() { applied_selection = NO_SELECTION; }
