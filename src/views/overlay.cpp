// The instrument overlay: mouse sight, four status lines and the minimap,
// drawn over either view without clearing anything.
#include "views/overlay.h"

#include "display/drawing.h"
#include "display/text.h"
#include "palette/palette_set.h"

namespace {

void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    draw_line(SCREEN_CLIP, x1, y1, x2, y2, OVERLAY_COLOUR);
}

void draw_mouse_cross(int32_t mouse_x, int32_t mouse_y) {
    line(140, 100, 150, 100);
    line(170, 100, 180, 100);
    line(160, 85, 160, 90);
    line(160, 110, 160, 115);
    const int32_t mx = (mouse_x >> 3) + 140;
    line(mx, 95, mx, 105);
    const int32_t my = (mouse_y >> 3) + 87;
    line(155, my, 165, my);
}

} // namespace

void draw_minimap(int32_t cell_x, int32_t cell_y) {
    const int32_t rx = cell_x + 4, ry = cell_y + 4;
    line(281, 2, 289, 2);
    line(317, 30, 317, 38);
    line(281, 66, 289, 66);
    line(253, 30, 253, 38);
    put_pixel(SCREEN_CLIP, (rx >> 3) + 253, (ry >> 3) + 2, OVERLAY_COLOUR);
}

void draw_overlay(const OverlayValues& values) {
    if (values.mouse_moved)
        draw_mouse_cross(values.mouse_x, values.mouse_y);
    draw_text(6, 160, "x:%5d", static_cast<int>(values.prev_cell_x));
    draw_text(6, 170, "y:%5d", static_cast<int>(values.prev_cell_y));
    draw_text(6, 180, "z:%5d", static_cast<int>(values.cam_z));
    // Negated with a wrap: the speed is not limited, and -INT32_MIN does not exist.
    const int32_t shown = static_cast<int32_t>(0u - static_cast<uint32_t>(values.speed));
    draw_text(6, 190, "S:%5d%s%s", static_cast<int>(shown), values.autopilot_on ? " A" : "",
              values.gravity_on ? " G" : "");
    draw_minimap(values.prev_cell_x, values.prev_cell_y);
}
