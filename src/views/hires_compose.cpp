// The overlay's own pixels, found by drawing it again where nothing else is, and the
// composites of the high-resolution picture.
#include "views/hires_compose.h"

#include "display/planar_screen.h"
#include "palette/palette_set.h"

#include <cstring>
#include <vector>

namespace {

// Source columns and rows of every output column and row, made once per size.
struct ScaleMap {
    int32_t width = 0, height = 0;
    std::vector<int32_t> columns, rows;
};

const ScaleMap& scale_map(int32_t width, int32_t height) {
    static thread_local ScaleMap map;
    if (map.width != width || map.height != height) {
        map.width = width;
        map.height = height;
        map.columns.resize(static_cast<size_t>(width));
        map.rows.resize(static_cast<size_t>(height));
        for (int32_t x = 0; x < width; ++x)
            map.columns[static_cast<size_t>(x)] = scaled_source_column(x, width);
        for (int32_t y = 0; y < height; ++y)
            map.rows[static_cast<size_t>(y)] = scaled_source_row(y, height);
    }
    return map;
}

} // namespace

void overlay_mask(const OverlayValues& values, uint8_t* mask) {
    static uint8_t kept[4][PAGE_BYTES];
    read_page_planes(OFF_SCREEN_PAGE, kept);
    const uint8_t planes = selected_planes();
    const uint32_t back_page = set_drawing_page(OFF_SCREEN_PAGE);
    clear_back_page(0);
    draw_overlay(values);
    set_drawing_page(back_page);
    // The overlay draws colour 255 on a page of zeros.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            mask[y * 320 + x] = page_pixel(OFF_SCREEN_PAGE, x, y) != 0;
    write_page_planes(OFF_SCREEN_PAGE, kept);
    select_planes(planes);
}

void compose_pilot_picture(const HiresView& terrain, const uint8_t* mask, uint8_t* out) {
    const int32_t width = terrain.width, height = terrain.height;
    const ScaleMap& map = scale_map(width, height);
    for (int32_t y = 0; y < height; ++y) {
        const size_t line = static_cast<size_t>(y);
        const uint8_t* source = mask + map.rows[line] * 320;
        uint8_t* row = out + line * static_cast<size_t>(width);
        std::memcpy(row, terrain.pixels.data() + line * static_cast<size_t>(terrain.stride),
                    static_cast<size_t>(width));
        for (int32_t x = 0; x < width; ++x)
            if (source[map.columns[static_cast<size_t>(x)]])
                row[x] = OVERLAY_COLOUR;
    }
}

void compose_scaled_page(const uint8_t* page, int32_t width, int32_t height, uint8_t* out) {
    const ScaleMap& map = scale_map(width, height);
    for (int32_t y = 0; y < height; ++y) {
        const size_t line = static_cast<size_t>(y);
        const uint8_t* source = page + map.rows[line] * 320;
        uint8_t* row = out + line * static_cast<size_t>(width);
        for (int32_t x = 0; x < width; ++x)
            row[x] = source[map.columns[static_cast<size_t>(x)]];
    }
}
