// Placeholder until this part lands.
#include "world/external_map.h"
int read_pcx(const char*, PcxImage&) { return PCX_CANT_OPEN; }
void load_external_map(const PcxImage&) {}
void install_map_palette(const PcxImage&) {}
