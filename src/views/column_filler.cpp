// Paints, column by column, the strip between the previous band's line and this one's.
#include "views/column_filler.h"

#include "display/planar_screen.h"
#include "platform/platform.h"
#include "views/view_state.h"

namespace {

// RECIPROCALS[h] = ceil(2^32 / h). For every strip, r * |d| < 2^16, and then
// (r * |d| * RECIPROCALS[h]) >> 32 equals floor(r * |d| / h) exactly: the rounding up
// adds less than 2^-16, while the true quotient's fraction is at most (h - 1) / h.
struct Reciprocals {
    uint64_t of[SCREEN_HEIGHT + 1];
    constexpr Reciprocals() : of() {
        for (int h = 1; h <= SCREEN_HEIGHT; ++h) of[h] = ((uint64_t{1} << 32) + h - 1) / h;
    }
};
constexpr Reciprocals RECIPROCALS;

// One strip of a column: rows y0..y1-1, bytes ROW_BYTES apart in one plane. Row r
// takes floor(r * |d| / h) colour steps, which is what the error accumulator of the
// stepping rule gives; here it is carried as one fixed-point sum, so that rows do not
// wait on each other's carry decisions.
template <int Sign> inline void paint_graded(uint8_t* byte, uint8_t* last, uint8_t k, uint64_t rate) {
    uint64_t steps = 0;
    for (; byte <= last; byte += ROW_BYTES, steps += rate)
        *byte = static_cast<uint8_t>(k + Sign * static_cast<int32_t>(steps >> 32));
}

inline void paint_strip(uint8_t* byte, int32_t y0, int32_t y1, uint8_t k, uint8_t c1) {
    const int32_t h = y1 - y0;
    const int32_t d = static_cast<int32_t>(c1) - static_cast<int32_t>(k);
    byte += y0 * ROW_BYTES;
    uint8_t* const last = byte + (h - 1) * ROW_BYTES;
    if (d == 0 || h == 1) {
        for (; byte <= last; byte += ROW_BYTES) *byte = k;
    } else if (d > 0) {
        paint_graded<1>(byte, last, k, static_cast<uint64_t>(d) * RECIPROCALS.of[h]);
    } else {
        paint_graded<-1>(byte, last, k, static_cast<uint64_t>(-d) * RECIPROCALS.of[h]);
    }
}

} // namespace

void fill_column_spans() {
    ColumnEntry* columns = view.columns;
    ColumnEntry* prev = view.prev_columns;
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
        const int32_t y = columns[x].y;
        columns[x].y = y < 0 ? 0 : (y > SCREEN_HEIGHT ? SCREEN_HEIGHT : y);
    }

    for (int plane = 0; plane < 4; ++plane) {
        select_plane(plane);
        uint8_t* base = window_selected_plane();
        // The back page lies wholly inside the 64 KB window, so a plain pointer
        // into the plane reaches every byte of it without wrapping.
        base += screen_pages.back_page;
        for (int i = 0; i < ROW_BYTES; ++i) {
            const int x = 4 * i + plane;
            // Always in range already (rows are clamped before they are copied in);
            // clamped again only so that a hand-made buffer cannot reach past the page.
            const int32_t y0 = prev[x].y < 0 ? 0 : (prev[x].y > SCREEN_HEIGHT ? SCREEN_HEIGHT : prev[x].y);
            const int32_t y1 = columns[x].y;
            if (y1 > y0) paint_strip(base + i, y0, y1, prev[x].colour, columns[x].colour);
            prev[x] = columns[x];
        }
    }
}
