// Smoothing of the heights, and the shading map with its lakes and shadows.
#pragma once

void erode_map();
void build_shading_map();
