// The world: two 512 x 512 byte maps whose opposite edges meet, and its units.
#pragma once

#include <cstdint>

constexpr int MAP_SIZE = 512;
constexpr int MAP_MASK = 511;
constexpr int MAP_CELLS = MAP_SIZE * MAP_SIZE;
constexpr int CELL_SHIFT = 11;  // world units per cell: 2048
constexpr int HEIGHT_SHIFT = 7; // a height byte h is the altitude h * 128
constexpr int32_t WORLD_SIZE = 1 << 20;
constexpr uint8_t DEFAULT_LAKE_LEVEL = 60;

using AltitudeMap = uint8_t[MAP_CELLS];
using ShadingMap = uint8_t[MAP_CELLS];
using ShadowMarks = uint8_t[MAP_CELLS];

extern AltitudeMap altitude_map; // height of every cell
extern ShadingMap shading_map;   // palette index of every cell (heights during synthesis)
extern ShadowMarks shadow_marks; // 1 where a cell lies in shadow, while shading is built
extern uint8_t lake_level;

// Index of cell (row, column), both wrapped with MAP_MASK.
inline int map_index(int row, int column) {
    return ((row & MAP_MASK) << 9) + (column & MAP_MASK);
}

// A two's-complement sum: rates pushed past the 32-bit range by held keys, and march
// coordinates, wrap instead of overflowing.
inline int32_t wrapping_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Back to the start state: maps zero, lake level 60.
void reset_world_maps();
