// The overlay's own pixels, found by drawing it again where nothing else is, and the
// composites of the high-resolution picture.
#include "views/hires_compose.h"

#include "display/planar_screen.h"
#include "machine/platform.h"
#include "palette/palette_set.h"

#include <cstring>
#include <vector>

namespace {

// A page's worth of each plane past page B's end (16128 + 16000), which the program
// never draws on.
constexpr uint32_t SCRATCH_PAGE = 32256;
static_assert(SCRATCH_PAGE >= PAGE_B_OFFSET + PAGE_BYTES);
static_assert(SCRATCH_PAGE + PAGE_BYTES <= VIDEO_WINDOW_SIZE);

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
    for (int p = 0; p < 4; ++p) {
        std::memcpy(kept[p], video_planes.plane[p] + SCRATCH_PAGE, PAGE_BYTES);
        std::memset(video_planes.plane[p] + SCRATCH_PAGE, 0, PAGE_BYTES);
    }
    const uint32_t back_page = screen_pages.back_page;
    const uint8_t map_mask = video_planes.map_mask;
    screen_pages.back_page = SCRATCH_PAGE;
    draw_overlay(values);
    screen_pages.back_page = back_page;
    port_out16(PORT_SEQ_INDEX, static_cast<uint16_t>(0x02 | (map_mask << 8)));
    // The overlay draws colour 255 on a page of zeros.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            mask[y * 320 + x] =
                video_planes
                    .plane[x & 3][SCRATCH_PAGE + static_cast<uint32_t>(y * 80 + (x >> 2))] != 0;
    for (int p = 0; p < 4; ++p)
        std::memcpy(video_planes.plane[p] + SCRATCH_PAGE, kept[p], PAGE_BYTES);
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
