// The instruments drawn over either view: mouse sight, four text lines, minimap.
#pragma once

#include <cstdint>

struct OverlayValues {
    bool mouse_moved;
    int32_t mouse_x, mouse_y;
    int32_t prev_cell_x, prev_cell_y;
    int32_t cam_z;
    int32_t speed;
    bool autopilot_on, gravity_on;
};

void draw_overlay(const OverlayValues& values);
void draw_minimap(int32_t cell_x, int32_t cell_y);
