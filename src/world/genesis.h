// Landscape genesis: seeds the generators and makes the world once at start-up,
// from the external map file when it exists, else by synthesis.
#pragma once

#include <cstdint>

extern bool external_palette_loaded; // the map's own palette is already in the DAC
extern uint32_t world_seed;          // the seed the world was made from
// Where the external map is looked for ("MAP.PCX"; tools may point elsewhere).
// The console messages name "MAP.PCX" whatever this holds.
extern const char* external_map_name;
// When >= 0, used as the world seed instead of the one drawn from the clock:
// the clock draw (srand15 with the calendar time, one rand15) is then skipped
// and r250_init runs with this value directly.
extern int32_t world_seed_override;

void landscape_genesis();
// Back to the start values, the override (-1) and the map name included.
void reset_genesis();
