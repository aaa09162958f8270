// The map view: the shading map copied one cell per pixel around the camera's
// cell, plane by plane, and the heading arrow drawn over the centre.
#include "views/map_view.h"

#include "display/drawing.h"
#include "display/planar_screen.h"
#include "machine/platform.h"
#include "palette/palette_set.h"
#include "views/view_state.h"
#include "world/world_maps.h"

#include <bit>

const ArrowVertex HEADING_ARROW[7] = {{-2, -2}, {5, -2}, {5, -5}, {10, 0}, {5, 5}, {5, 2}, {-2, 2}};

namespace {

static_assert(std::endian::native == std::endian::little, "gathered bytes are laid out low first");

// Eight neighbouring byte columns of one plane at a time: each screen row then
// takes one 8-byte store gathered from eight map rows read in sequence, which
// leaves the same bytes as writing column by column, top to bottom.

void copy_eight_columns(uint8_t* out, const uint8_t* const rows[8], int32_t y0) {
    for (int32_t sy = 0; sy < SCREEN_HEIGHT; ++sy) {
        const int32_t y = (y0 + sy) & MAP_MASK;
        uint64_t bytes = 0;
        for (int k = 0; k < 8; ++k)
            bytes |= static_cast<uint64_t>(rows[k][y]) << (8 * k);
        __builtin_memcpy(out + sy * ROW_BYTES, &bytes, 8);
    }
}

void copy_map(int32_t x0, int32_t y0) {
    const uint32_t back = screen_pages.back_page;
    for (int plane = 0; plane < 4; ++plane) {
        select_plane(plane);
        uint8_t* target = window_selected_plane();
        if (target && back + PAGE_BYTES <= VIDEO_WINDOW_SIZE) {
            for (int32_t i = 0; i < ROW_BYTES; i += 8) {
                const uint8_t* rows[8];
                for (int k = 0; k < 8; ++k)
                    rows[k] = shading_map + ((x0 + 4 * (i + k) + plane) & MAP_MASK) * MAP_SIZE;
                copy_eight_columns(target + back + static_cast<uint32_t>(i), rows, y0);
            }
            continue;
        }
        // A page that would leave the window goes through the wrapping store.
        for (int32_t i = 0; i < ROW_BYTES; ++i) {
            const uint8_t* map_row = shading_map + ((x0 + 4 * i + plane) & MAP_MASK) * MAP_SIZE;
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
    for (int k = 0; k < 7; ++k)
        p[k] = arrow_vertex_on_screen(HEADING_ARROW[k], view.sine, view.cosine);
    for (int k = 0; k < 7; ++k) {
        const ScreenPoint& from = p[k];
        const ScreenPoint& to = p[(k + 1) % 7];
        draw_line(SCREEN_CLIP, from.x, from.y, to.x, to.y, OVERLAY_COLOUR);
    }
}
