// --dump-maps: the world as files, written right after genesis.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The palette the first frames show for this selection (6-bit values):
// the external map's own while the selection stays 4, else the built-in one.
void first_frame_palette(int selection, uint8_t rgb[768]);

// The files --dump-maps writes in its directory.
const std::vector<std::string>& dump_file_names();

// altitude.pgm, shading.pgm, shading.png (through first_frame_palette) and
// world.json in `dir`, which is made if missing: all of them, or none.
bool dump_world(const std::string& dir, int selection, std::string& error);
