// --palette: a name of the library's palettes, a DAC file or a colour ramp image.
#pragma once

#include "outputs/heights/map_palette.h"

#include <string>
#include <vector>

// "grey", "0".."5", the name of a 768-byte file of 6-bit values (as
// corvanta-render --dac writes), or an image whose middle row is a colour ramp
// (`ramp` is then true). False with a message when it cannot be had.
bool choose_map_palette(const std::string& choice, MapPalette& out, bool& ramp, std::string& error);

// The middle row of an image as 8-bit red, green, blue triples, left to right
// (through GDAL; at most MAX_RAMP_WIDTH colours are taken, evenly spaced).
constexpr int MAX_RAMP_WIDTH = 4096;
bool read_colour_ramp(const std::string& path, std::vector<uint8_t>& rgb8, std::string& error);
