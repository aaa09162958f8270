// The map view: the shading map copied one cell per pixel around the camera's
// cell, plane by plane, and the heading arrow drawn over the centre.
#include "views/map_view.h"

#include "display/drawing.h"
#include "display/planar_screen.h"
#include "palette/palette_set.h"
#include "platform/platform.h"
#include "views/view_state.h"
#include "world/world_maps.h"

const ArrowVertex HEADING_ARROW[7] = {{-2, -2}, {5, -2}, {5, -5}, {10, 0},
                                      {5, 5},   {5, 2},  {-2, 2}};

namespace {

// One byte column of one plane: 200 rows, 80 bytes apart, from one map row
// whose columns wrap at most once inside the window.
void copy_column(uint8_t* plane, uint32_t offset, const uint8_t* map_row, int32_t y0) {
    const int32_t first_run = MAP_SIZE - y0 < SCREEN_HEIGHT ? MAP_SIZE - y0 : SCREEN_HEIGHT;
    uint8_t* out = plane + offset;
    const uint8_t* in = map_row + y0;
    for (int32_t sy = 0; sy < first_run; ++sy) out[sy * ROW_BYTES] = in[sy];
    out += first_run * ROW_BYTES;
    for (int32_t sy = 0; sy < SCREEN_HEIGHT - first_run; ++sy) out[sy * ROW_BYTES] = map_row[sy];
}

void copy_map(int32_t x0, int32_t y0) {
    const uint32_t back = screen_pages.back_page;
    for (int plane = 0; plane < 4; ++plane) {
        select_plane(plane);
        uint8_t* target = window_selected_plane();
        for (int32_t i = 0; i < ROW_BYTES; ++i) {
            const int32_t map_x = (x0 + 4 * i + plane) & MAP_MASK;
            const uint8_t* map_row = shading_map + map_x * MAP_SIZE;
            if (target && back + PAGE_BYTES <= VIDEO_WINDOW_SIZE) {
                copy_column(target, back + static_cast<uint32_t>(i), map_row, y0);
                continue;
            }
            // A page that would leave the window goes through the wrapping store.
            for (int32_t sy = 0; sy < SCREEN_HEIGHT; ++sy)
                window_store(back + static_cast<uint32_t>(sy * ROW_BYTES + i),
                             map_row[(y0 + sy) & MAP_MASK]);
        }
    }
}

} // namespace

ScreenPoint arrow_vertex_on_screen(ArrowVertex vertex, int32_t sine, int32_t cosine) {
    const int64_t a = vertex.a, b = vertex.b;
    // 64-bit products, shifted arithmetically: small turns round towards minus infinity.
    const int64_t x = (a * sine + b * cosine) >> 16;
    const int64_t y = (b * sine - a * cosine) >> 16;
    return {static_cast<int32_t>(x) + SCREEN_CENTER_X, static_cast<int32_t>(y) + SCREEN_CENTER_Y};
}

void render_map_view() {
    const int32_t x0 = ((view.cam_x >> CELL_SHIFT) - SCREEN_CENTER_X) & MAP_MASK;
    const int32_t y0 = ((view.cam_y >> CELL_SHIFT) - SCREEN_CENTER_Y) & MAP_MASK;
    copy_map(x0, y0);

    ScreenPoint p[7];
    for (int k = 0; k < 7; ++k) p[k] = arrow_vertex_on_screen(HEADING_ARROW[k], view.sine, view.cosine);
    for (int k = 0; k < 7; ++k) {
        const ScreenPoint& from = p[k];
        const ScreenPoint& to = p[(k + 1) % 7];
        draw_line(SCREEN_CLIP, from.x, from.y, to.x, to.y, OVERLAY_COLOUR);
    }
}
