// The palette a made map carries: the program puts its entries 0..254 on the
// screen, where they colour the shading (land 1..64, lakes 82..105), until the
// first palette change.
#pragma once

#include <cstdint>
#include <string>

// 256 entries of red, green, blue as 6-bit values (0..63).
struct MapPalette {
    uint8_t rgb[768];
};

// "grey", "0".."5" or the name of a 768-byte file of 6-bit values (as
// corvanta-render --dac writes). False with a message when it cannot be had.
bool choose_map_palette(const std::string& choice, MapPalette& out, std::string& error);

// The built-in palette `selection` exactly as the program computes it.
void builtin_map_palette(int selection, MapPalette& out);
// Land shades 1..64 from black to white, every other entry k the grey k / 4
// (so lakes are dark grey), the sky (entry 0) light grey.
void grey_map_palette(MapPalette& out);
