// Sky colour, palette cycling and random palettes, worked on the DAC directly.
#pragma once

#include "palette_set.h"

extern uint8_t sky_source;   // the entry last copied into the sky
extern Palette work_palette; // scratch space of the effects
extern const int BAND_LENGTHS[3];

void next_sky_colour();
void cycle_palette(Palette& work);
void random_palette(Palette& work);
void reset_palette_effects();
