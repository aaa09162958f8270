// Placeholder until this part lands.
#include "views/map_view.h"
const ArrowVertex HEADING_ARROW[7] = {{-2, -2}, {5, -2}, {5, -5}, {10, 0}, {5, 5}, {5, 2}, {-2, 2}};
void render_map_view() {}
