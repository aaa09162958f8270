// Landscape genesis: seeds the generators and makes the world once at start-up,
// from the external map file when it exists, else by synthesis.
#pragma once

#include <cstdint>

extern bool external_palette_loaded; // the map's own palette is already in the DAC
extern uint32_t world_seed;          // the seed the world was made from
// Where the external map is looked for ("MAP.PCX"; tools may point elsewhere).
extern const char* external_map_name;
// When >= 0, used as the world seed instead of the one drawn from the clock.
extern int32_t world_seed_override;

void landscape_genesis();
void reset_genesis();
