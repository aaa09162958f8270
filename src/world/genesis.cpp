// Placeholder until this part lands.
#include "world/genesis.h"
bool external_palette_loaded = false;
uint32_t world_seed = 0;
const char* external_map_name = "MAP.PCX";
int32_t world_seed_override = -1;
void landscape_genesis() {}
void reset_genesis() { external_palette_loaded = false; world_seed = 0; }
