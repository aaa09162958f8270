// The top-down view of the shading map with the heading arrow.
#pragma once

#include <cstdint>

struct ArrowVertex {
    int32_t a, b; // forward along the heading, to the right of it
};
extern const ArrowVertex HEADING_ARROW[7];

struct ScreenPoint {
    int32_t x, y;
};
// Where an arrow vertex lands on the screen for a heading's 16.16 sine and cosine.
ScreenPoint arrow_vertex_on_screen(ArrowVertex vertex, int32_t sine, int32_t cosine);

void render_map_view();
