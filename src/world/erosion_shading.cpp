// Placeholder until this part lands.
#include "world/erosion_shading.h"
void erode_map() {}
void build_shading_map() {}
