// The palette a made map carries: the program puts its entries 0..254 on the
// screen, where they colour the shading (land 1..64, lakes 82..105), until the
// first palette change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// 256 entries of red, green, blue as 6-bit values (0..63).
struct MapPalette {
    uint8_t rgb[768];
};

// The palette the program starts with, which a map gets unless told otherwise.
constexpr int DEFAULT_MAP_PALETTE = 4;

// "grey" (or "gray") and "0".."5"; false for any other name.
bool named_map_palette(const std::string& name, MapPalette& out);
// True when `name` looks meant as a built-in palette's number (digits only).
bool looks_like_palette_number(const std::string& name);

// The built-in palette `selection` exactly as the program computes it.
void builtin_map_palette(int selection, MapPalette& out);
// Land shades 1..64 from black to white, every other entry k the grey k / 4
// (so lakes are dark grey), the sky (entry 0) light grey.
void grey_map_palette(MapPalette& out);

// A 768-byte file of 6-bit values, as corvanta-render --dac writes it. False
// with a message (naming it `name`) when it is not one.
bool dac_map_palette(const uint8_t* bytes, size_t size, const std::string& name, MapPalette& out,
                     std::string& error);

// A colour ramp, `colours` 8-bit red, green, blue triples from left to right
// (at least one): the land shades 1..64, from the darkest slope to the
// brightest, take its colours from left to right (linearly sampled); every
// other entry is the default palette's.
void ramp_map_palette(const std::vector<uint8_t>& rgb8, MapPalette& out);
