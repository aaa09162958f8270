// --palette: a name of the library's palettes or a file.
#pragma once

#include "outputs/heights/map_palette.h"

#include <string>

// "grey", "0".."5" or the name of a 768-byte file of 6-bit values (as
// corvanta-render --dac writes). False with a message when it cannot be had.
bool choose_map_palette(const std::string& choice, MapPalette& out, std::string& error);
