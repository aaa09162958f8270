// Shaping a grid into the map's square: holes filled, a non-square grid
// stretched, cut or padded, and the edges made to meet where the world wraps.
#pragma once

#include "outputs/heights/resample.h"

#include <cstdint>

enum class MapFit { stretch, crop, pad };

// The part of a `width` x `height` source a fit takes, and the size it is
// resampled to before any padding: stretch takes all of it to side x side,
// crop its centre square to side x side, pad all of it to the largest size of
// the same shape within side x side.
struct FitPlan {
    int left = 0, top = 0, width = 0, height = 0; // the source window
    int to_width = 0, to_height = 0;
};
FitPlan plan_fit(int width, int height, MapFit fit, int side);

// A grid's cells without data (NaN) take the average of their neighbours
// that have, layer by layer inward from the hole's edge. Returns how many were
// filled; a grid with no data at all is left as it is.
int64_t fill_holes(LevelGrid& grid);
// Every cell without data becomes `level`; returns how many did.
int64_t flood_holes(LevelGrid& grid, float level);

// The grid in the middle of a side x side square whose other cells are `level`.
LevelGrid pad_to_square(const LevelGrid& grid, int side, float level);

// A grid with map x down its rows (a map dump) turned so that x runs across.
LevelGrid transposed(const LevelGrid& grid);

// Bands of `band` cells at the four edges bent so that the heights meet
// across the wrap: the step across each seam is shared out over the band on
// both sides, so the largest step across a seam is no larger than the steps
// inside the band. A band of 0 leaves the grid as it is.
void make_seamless(LevelGrid& grid, int band);
