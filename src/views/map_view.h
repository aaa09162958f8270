// The top-down view of the shading map with the heading arrow.
#pragma once

#include <cstdint>

struct ArrowVertex {
    int32_t a, b; // forward along the heading, to the right of it
};
extern const ArrowVertex HEADING_ARROW[7];

void render_map_view();
