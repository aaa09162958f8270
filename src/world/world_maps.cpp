/*
 * Defines the maps and the lake level that the world code shares, and returns them to their start
 * values.
 */
#include "world_maps.h"

#include <cstring>

AltitudeMap altitude_map;
ShadingMap shading_map;
ShadowMarks shadow_marks;
uint8_t lake_level = DEFAULT_LAKE_LEVEL;

void reset_world_maps() {
    std::memset(altitude_map, 0, sizeof altitude_map);
    std::memset(shading_map, 0, sizeof shading_map);
    std::memset(shadow_marks, 0, sizeof shadow_marks);
    lake_level = DEFAULT_LAKE_LEVEL;
}
