// The map file itself: a 512 x 512, 8-bit, one-plane, run-length PCX with the
// 0x0C marker and a 256-entry palette, laid out so that the program's reader
// puts every height where the map view shows it.
#pragma once

#include "outputs/heights/map_palette.h"

#include <cstdint>
#include <vector>

constexpr int MAP_SIDE = 512;
constexpr int MAP_PIXELS = MAP_SIDE * MAP_SIDE;

// `view` holds the height meant for map cell (x, y) at y * 512 + x, as the map
// view shows it (x to the right, y downwards). The reader takes file row k,
// column i as map cell (x = k, y = 511 - i); this returns the file's pixels in
// that order, top row first.
std::vector<uint8_t> file_pixels_from_view(const std::vector<uint8_t>& view);

// The whole file: header, runs (none crossing a row), marker, palette (the
// 6-bit values times 4, which the reader turns back into the same values).
std::vector<uint8_t> encode_map_pcx(const std::vector<uint8_t>& file_pixels,
                                    const MapPalette& palette);

// The file as the program reads it, by its own decoder: true when it gives
// back exactly `file_pixels`.
bool map_reads_back(const std::vector<uint8_t>& file, const std::vector<uint8_t>& file_pixels);
