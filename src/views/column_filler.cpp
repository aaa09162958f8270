// Paints, column by column, the strip between the previous band's line and this one's.
#include "views/column_filler.h"

#include "display/planar_screen.h"
#include "platform/platform.h"
#include "views/view_state.h"

#include <cstring>

namespace {

// RECIPROCALS[h] = ceil(2^32 / h). For every strip, r * |d| < 2^16, and then
// (r * |d| * RECIPROCALS[h]) >> 32 equals floor(r * |d| / h) exactly: the rounding up
// adds less than 2^-16, while the true quotient's fraction is at most (h - 1) / h.
struct Reciprocals {
    uint64_t of[SCREEN_HEIGHT + 1];
    constexpr Reciprocals() : of() {
        for (int h = 1; h <= SCREEN_HEIGHT; ++h)
            of[h] = ((uint64_t{1} << 32) + h - 1) / h;
    }
};
constexpr Reciprocals RECIPROCALS;

// Stores that fall past a strip's last row land here instead of in the page, so that
// short strips take one pass of a fixed shape with no data-dependent exit.
uint8_t spill_byte;

constexpr int CHUNK_ROWS = 4;

// One strip of a column: rows y0..y1-1, bytes ROW_BYTES apart in one plane. Row r
// takes floor(r * |d| / h) colour steps, which is what the error accumulator of the
// stepping rule gives; here it is carried as one fixed-point sum per row.
inline void paint_strip(uint8_t* byte, int32_t y0, int32_t y1, uint8_t k, uint8_t c1) {
    const int32_t h = y1 - y0;
    const int32_t d = static_cast<int32_t>(c1) - static_cast<int32_t>(k);
    const uint32_t negative = d < 0 ? 0xFFFFFFFFu : 0u;
    const uint64_t rate = static_cast<uint64_t>(d < 0 ? -d : d) * RECIPROCALS.of[h];
    byte += y0 * ROW_BYTES;
    uint64_t steps = 0;
    for (int32_t r = 0; r < h; r += CHUNK_ROWS) {
        for (int u = 0; u < CHUNK_ROWS; ++u) {
            uint8_t* const target = r + u < h ? byte + u * ROW_BYTES : &spill_byte;
            const uint32_t whole = static_cast<uint32_t>(steps >> 32);
            *target = static_cast<uint8_t>(k + ((whole ^ negative) - negative));
            steps += rate;
        }
        byte += CHUNK_ROWS * ROW_BYTES;
    }
}

} // namespace

void fill_column_spans() {
    ColumnEntry* const columns = view.columns;
    const ColumnEntry* const prev = view.prev_columns;

    // Clamp the current rows and list, plane by plane, the columns with a strip to
    // paint; the list is built without branches, as about a third of the columns
    // have one and which ones is anybody's guess.
    uint16_t painted[4][ROW_BYTES];
    int count[4] = {0, 0, 0, 0};
    for (int i = 0; i < ROW_BYTES; ++i) {
        for (int plane = 0; plane < 4; ++plane) {
            const int x = 4 * i + plane;
            const int32_t y = columns[x].y;
            const int32_t y1 = y < 0 ? 0 : (y > SCREEN_HEIGHT ? SCREEN_HEIGHT : y);
            columns[x].y = y1;
            painted[plane][count[plane]] = static_cast<uint16_t>(x);
            count[plane] += y1 > prev[x].y;
        }
    }

    for (int plane = 0; plane < 4; ++plane) {
        select_plane(plane);
        // The back page lies wholly inside the 64 KB window, so a plain pointer
        // into the plane reaches every byte of it without wrapping.
        uint8_t* const base = window_selected_plane() + screen_pages.back_page;
        for (int j = 0; j < count[plane]; ++j) {
            const int x = painted[plane][j];
            // The previous row is in range already (rows are clamped before they are
            // copied in); clamped again only so a hand-made buffer cannot reach past the page.
            const int32_t y0 = prev[x].y < 0 ? 0 : prev[x].y;
            paint_strip(base + (x >> 2), y0, columns[x].y, prev[x].colour, columns[x].colour);
        }
    }
    std::memcpy(view.prev_columns, view.columns, sizeof view.columns);
}
