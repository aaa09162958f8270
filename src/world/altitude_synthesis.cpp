// Fractal synthesis: a coarse grid of random heights refined seven times, each
// pass interpolating the four children of every grid square from its corners
// and adding an offset whose range halves with the step. Corner lookups wrap,
// so the map has no seam.
#include "world/altitude_synthesis.h"

#include "machine/platform.h"
#include "world/random.h"
#include "world/world_maps.h"

namespace {

constexpr int SEED_STEP = 128;
constexpr int32_t PROGRESS_DIVISOR = 87360; // the counter as a percentage of all passes

} // namespace

void fill_seed_grid() {
    for (int row = 0; row < MAP_SIZE; row += SEED_STEP)
        for (int column = 0; column < MAP_SIZE; column += SEED_STEP)
            shading_map[map_index(row, column)] = static_cast<uint8_t>(r250_next_mod(256));
}

void subdivision_pass(int f, const uint8_t* from, uint8_t* to, int32_t* progress) {
    const int m = f / 2;
    const uint32_t range = 4u * static_cast<uint32_t>(f);
    const int bias = 2 * f;
    for (int i = 0; i < MAP_SIZE; i += f) {
        const int i_next = (i + f) & MAP_MASK;
        for (int j = 0; j < MAP_SIZE; j += f) {
            const int j_next = (j + f) & MAP_MASK;
            const int h00 = from[map_index(i, j)];
            const int h10 = from[map_index(i_next, j)];
            const int h01 = from[map_index(i, j_next)];
            const int h11 = from[map_index(i_next, j_next)];
            // The sums are never negative, so / 16 simply drops the remainder.
            int v1 = (9 * h00 + 3 * h10 + 3 * h01 + h11) / 16;
            int v2 = (3 * h00 + 9 * h10 + h01 + 3 * h11) / 16;
            int v3 = (3 * h00 + h10 + 9 * h01 + 3 * h11) / 16;
            int v4 = (h00 + 3 * h10 + 3 * h01 + 9 * h11) / 16;
            // The draw order decides which offset lands on which cell.
            v1 += static_cast<int>(r250_next_mod(range)) - bias;
            v2 += static_cast<int>(r250_next_mod(range)) - bias;
            v3 += static_cast<int>(r250_next_mod(range)) - bias;
            v4 += static_cast<int>(r250_next_mod(range)) - bias;
            to[map_index(i, j)] = static_cast<uint8_t>(fold_height(v1));
            to[map_index(i + m, j)] = static_cast<uint8_t>(fold_height(v2));
            to[map_index(i, j + m)] = static_cast<uint8_t>(fold_height(v3));
            to[map_index(i + m, j + m)] = static_cast<uint8_t>(fold_height(v4));
            *progress += 100;
        }
        console_printf(CONSOLE_OUT, "\b\b\b\b\b%3d %%", *progress / PROGRESS_DIVISOR);
    }
}

void synthesize_altitude() {
    console_printf(CONSOLE_OUT, "  Altitude map:     0 %%");
    console_flush(CONSOLE_OUT);
    fill_seed_grid();
    // The altitude map and the shading map's storage take turns as source and target;
    // the first pass writes the altitude map, and so, after seven, does the last.
    uint8_t* from = shading_map;
    uint8_t* to = altitude_map;
    int32_t progress = 0;
    for (int f = SEED_STEP; f > 1; f /= 2) {
        subdivision_pass(f, from, to, &progress);
        uint8_t* const swap = from;
        from = to;
        to = swap;
    }
    console_printf(CONSOLE_OUT, "\b\b\b\b\bdone \n");
    console_flush(CONSOLE_OUT);
}
