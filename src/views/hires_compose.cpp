// The overlay's own pixels, found by drawing it again where nothing else is, and the
// composites of the high-resolution picture.
#include "views/hires_compose.h"

#include "display/planar_screen.h"
#include "palette/palette_set.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Output columns first..end - 1 that all show overlay column `column`.
struct ColumnRun {
    int32_t column, first, end;
};

// Source columns and rows of the overlay under every output column and row (-1: none),
// and of the page, made once per size and shape.
struct ScaleMap {
    int32_t width = 0, height = 0;
    HiresAspect aspect = HIRES_ASPECT_STRETCH;
    std::vector<int32_t> columns, rows;           // of the overlay
    std::vector<int32_t> page_columns, page_rows; // of the page, in the 4:3 frame
    std::vector<ColumnRun> runs;                  // the overlay's columns as runs of output columns
};

// Where the overlay's parts stand in a picture wider or taller than its 4:3 frame: each
// part at the size it has in the frame, the one on the left (above) at the picture's
// left (top) edge, the sight in the middle, the one on the right (below) at its right
// (bottom) edge. Along the other axis, and in a 4:3 frame, the overlay is scaled whole.
struct Part {
    int32_t begin, end; // overlay columns (rows) of the part
    int anchor;         // 0: the near edge, 1: the middle, 2: the far edge
};
constexpr Part ACROSS[3] = {{0, 140, 0}, {140, 181, 1}, {181, 320, 2}};
constexpr Part DOWN[3] = {{0, 85, 0}, {85, 116, 1}, {116, 200, 2}};

// The source pixel under the centre of pixel o of a frame of frame_size.
int32_t source_of(int32_t o, int32_t frame_size, int32_t source_size) {
    return static_cast<int32_t>(((2 * int64_t{o} + 1) * source_size) / (2 * int64_t{frame_size}));
}

void place_parts(std::vector<int32_t>& map, int32_t size, int32_t frame_size, int32_t source_size,
                 const Part (&parts)[3]) {
    map.assign(static_cast<size_t>(size), -1);
    for (const Part& part : parts) {
        const int32_t offset = part.anchor == 0   ? 0
                               : part.anchor == 1 ? (size - frame_size) / 2
                                                  : size - frame_size;
        for (int32_t o = 0; o < frame_size; ++o) {
            const int32_t s = source_of(o, frame_size, source_size);
            if (s >= part.begin && s < part.end)
                map[static_cast<size_t>(o + offset)] = s;
        }
    }
}

const ScaleMap& scale_map(int32_t width, int32_t height, HiresAspect aspect) {
    static thread_local ScaleMap map;
    if (map.width == width && map.height == height && map.aspect == aspect)
        return map;
    map.width = width;
    map.height = height;
    map.aspect = aspect;
    const HiresFrame frame = hires_frame(width, height, aspect);
    map.columns.resize(static_cast<size_t>(width));
    map.rows.resize(static_cast<size_t>(height));
    for (int32_t x = 0; x < width; ++x)
        map.columns[static_cast<size_t>(x)] = scaled_source_column(x, width);
    for (int32_t y = 0; y < height; ++y)
        map.rows[static_cast<size_t>(y)] = scaled_source_row(y, height);
    if (frame.width < width)
        place_parts(map.columns, width, frame.width, 320, ACROSS);
    if (frame.height < height)
        place_parts(map.rows, height, frame.height, 200, DOWN);
    map.runs.clear();
    for (int32_t x = 0; x < width; ++x) {
        const int32_t column = map.columns[static_cast<size_t>(x)];
        if (column < 0)
            continue;
        if (!map.runs.empty() && map.runs.back().column == column && map.runs.back().end == x)
            ++map.runs.back().end;
        else
            map.runs.push_back({column, x, x + 1});
    }
    // The page (the map view) fills the frame, with colour 0 at its sides.
    map.page_columns.assign(static_cast<size_t>(width), -1);
    map.page_rows.assign(static_cast<size_t>(height), -1);
    for (int32_t x = 0; x < frame.width; ++x)
        map.page_columns[static_cast<size_t>(frame.x + x)] = scaled_source_column(x, frame.width);
    for (int32_t y = 0; y < frame.height; ++y)
        map.page_rows[static_cast<size_t>(frame.y + y)] = scaled_source_row(y, frame.height);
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
    page_pixels(OFF_SCREEN_PAGE, mask);
    for (int i = 0; i < OVERLAY_MASK_PIXELS; ++i)
        mask[i] = mask[i] != 0;
    write_page_planes(OFF_SCREEN_PAGE, kept);
    select_planes(planes);
}

void compose_pilot_picture(const HiresView& terrain, const uint8_t* mask, uint8_t* out) {
    const int32_t width = terrain.width, height = terrain.height;
    const ScaleMap& map = scale_map(width, height, terrain.aspect);
    // Most of the overlay's rows are empty, and most pixels of the others: its pixels are
    // laid on by runs of the output columns that show them.
    bool shown[200];
    for (int y = 0; y < 200; ++y)
        shown[y] =
            std::any_of(mask + y * 320, mask + (y + 1) * 320, [](uint8_t v) { return v != 0; });
    for (int32_t y = 0; y < height; ++y) {
        const size_t line = static_cast<size_t>(y);
        uint8_t* row = out + line * static_cast<size_t>(width);
        std::memcpy(row, terrain.pixels.data() + line * static_cast<size_t>(terrain.stride),
                    static_cast<size_t>(width));
        const int32_t source_row = map.rows[line];
        if (source_row < 0 || !shown[source_row])
            continue;
        const uint8_t* source = mask + source_row * 320;
        for (const ColumnRun& run : map.runs)
            if (source[run.column])
                std::memset(row + run.first, OVERLAY_COLOUR,
                            static_cast<size_t>(run.end - run.first));
    }
}

void compose_scaled_page(const uint8_t* page, int32_t width, int32_t height, HiresAspect aspect,
                         uint8_t* out) {
    const ScaleMap& map = scale_map(width, height, aspect);
    for (int32_t y = 0; y < height; ++y) {
        const size_t line = static_cast<size_t>(y);
        uint8_t* row = out + line * static_cast<size_t>(width);
        if (map.page_rows[line] < 0) {
            std::memset(row, 0, static_cast<size_t>(width));
            continue;
        }
        const uint8_t* source = page + map.page_rows[line] * 320;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t column = map.page_columns[static_cast<size_t>(x)];
            row[x] = column < 0 ? 0 : source[column];
        }
    }
}
