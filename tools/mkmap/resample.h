// Bringing a height image to the map's 512 x 512: an area average along an
// axis that shrinks, a Catmull-Rom cubic along one that grows (held within its
// four samples, so a cliff gets no ringing ridge), the samples as they are
// along one that keeps its size.
#pragma once

#include <vector>

// The levels of a rectangle `width` x `height`, row by row.
struct LevelGrid {
    int width = 0, height = 0;
    std::vector<float> levels;
};

// The centre square of the grid (side the shorter side; an odd leftover goes
// to the right or bottom).
LevelGrid centre_square(const LevelGrid& grid);
LevelGrid resample(const LevelGrid& grid, int width, int height);
