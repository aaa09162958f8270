// Fractal synthesis of the altitude map from R250 draws.
#pragma once

#include <cstdint>

void synthesize_altitude();

// The pieces of the synthesis, for tests and tools.
// Folds an interpolated height plus offset back into 0..255 (|v|, then 510 - v above 255).
inline int fold_height(int value) {
    const int a = value < 0 ? -value : value;
    return a > 255 ? 510 - a : a;
}
// Sixteen random corner heights on the 128-cell grid of the second buffer.
void fill_seed_grid();
// One pass from grid step f to f / 2, reading `from` and writing `to`; adds 100 to
// *progress per grid square and prints the progress after every grid row.
void subdivision_pass(int f, const uint8_t* from, uint8_t* to, int32_t* progress);
