// Erosion (an in-place 3 x 3 box average) and the shading map: light from the
// side of the lower row numbers, lakes below the lake level, cast shadows.
#include "world/erosion_shading.h"

#include "machine/platform.h"
#include "world/random.h"
#include "world/world_maps.h"

namespace {

constexpr int SHADOW_FALL = 3;   // height steps the shadow line drops per row
constexpr int SHADOW_DARKEN = 4; // palette steps a shadowed cell is darker
constexpr int WATER_SHADES = 20;
constexpr int WATER_BASE = 85;

void print_progress(int value) {
    console_printf(CONSOLE_OUT, "\b\b\b\b\b%3d %%", value);
}

} // namespace

void erode_map() {
    // In place and in order on purpose: each sum sees the cells already smoothed
    // above and to the left, which is what gives these worlds their heights.
    uint8_t* const map = altitude_map;
    for (int r = 0; r < MAP_SIZE; ++r) {
        const uint8_t* const above = map + (((r - 1) & MAP_MASK) << 9);
        uint8_t* const row = map + (r << 9);
        const uint8_t* const below = map + (((r + 1) & MAP_MASK) << 9);
        for (int k = 0; k < MAP_SIZE; ++k) {
            const int left = (k - 1) & MAP_MASK;
            const int right = (k + 1) & MAP_MASK;
            const int sum = above[left] + above[k] + above[right] + row[left] + row[k] +
                            row[right] + below[left] + below[k] + below[right];
            row[k] = static_cast<uint8_t>(sum / 9);
        }
    }
}

void cast_shadow_rows(int first, int last, int32_t* s, int scale, int offset) {
    for (int r = first; r <= last; ++r) {
        const uint8_t* const heights = altitude_map + (r << 9);
        uint8_t* const marks = shadow_marks + (r << 9);
        for (int k = 0; k < MAP_SIZE; ++k) {
            int32_t line = s[k] - SHADOW_FALL;
            if (line < 0)
                line = 0;
            if (heights[k] >= line) {
                s[k] = heights[k];
                marks[k] = 0;
            } else {
                s[k] = line;
                marks[k] = 1;
            }
        }
        print_progress((scale * r) / 512 + offset);
    }
}

void build_shading_map() {
    int32_t s[MAP_SIZE] = {}; // running shadow height of every column
    console_printf(CONSOLE_OUT, "  Shading map :     0 %%");
    console_flush(CONSOLE_OUT);

    const uint8_t level = lake_level;
    for (int r = 0; r < MAP_SIZE; ++r) {
        uint8_t* const heights = altitude_map + (r << 9);
        const uint8_t* const previous = altitude_map + (((r - 1) & MAP_MASK) << 9);
        uint8_t* const shades = shading_map + (r << 9);
        for (int k = 0; k < MAP_SIZE; ++k) {
            int v = 2 * (heights[k] - previous[k]) + 40;
            if (v < 0)
                v = 0;
            if (v > 63)
                v = 63;
            if (heights[k] < level) {
                v = static_cast<int>(rand15_below(WATER_SHADES)) + WATER_BASE;
                heights[k] = level;
            }
            shades[k] = static_cast<uint8_t>(v + 1);
        }
        print_progress((24 * r) / 512);
    }

    for (int k = 0; k < MAP_SIZE; ++k)
        s[k] = altitude_map[k];
    cast_shadow_rows(1, MAP_SIZE - 1, s, 23, 24);
    // Hills near the last row shade the first rows across the wrap.
    cast_shadow_rows(0, 127, s, 6, 47);

    for (int r = 0; r < MAP_SIZE; ++r) {
        const uint8_t* const marks = shadow_marks + (r << 9);
        uint8_t* const shades = shading_map + (r << 9);
        for (int k = 0; k < MAP_SIZE; ++k) {
            if (!marks[k])
                continue;
            const int v = shades[k] - SHADOW_DARKEN;
            shades[k] = static_cast<uint8_t>(v < 1 ? 1 : v);
        }
        print_progress((23 * r) / 512 + 53);
    }

    console_printf(CONSOLE_OUT, "\b\b\b\b\bdone \n");
    console_flush(CONSOLE_OUT);
}
