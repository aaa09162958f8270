// Strips as runs of adjacent bytes, then one transposing copy into the planes.
#include "views/strip_canvas.h"

#include "display/planar_screen.h"
#include "machine/platform.h"
#include "views/filler_kernels.h"

#include <cstring>

// The 24 spare bytes below row 199 of each column are cleared too.
void clear_canvas(StripCanvas& canvas) {
    std::memset(canvas.bytes, 0, sizeof canvas.bytes);
}

void paint_canvas_strips(StripCanvas& canvas, const uint8_t* top, const uint8_t* end,
                         const uint8_t* bottom, const uint8_t* from, const uint8_t* to) {
    paint_strips(canvas, top, end, bottom, from, to);
}

// With h of 0 or less the loop does not run, so the division is not reached. Colour c1 itself is
// left out when it differs from k: k = 10, c1 = 20, h = 4 gives 10, 12, 15, 17.
void paint_canvas_strip_exactly(StripCanvas& canvas, int x, int y0, int h, uint8_t k, uint8_t c1) {
    uint8_t* const column = &canvas.bytes[x & 3][x >> 2][y0];
    const int d = static_cast<int>(c1) - static_cast<int>(k);
    const int ad = d < 0 ? -d : d;
    for (int r = 0; r < h; ++r) {
        const int steps = r * ad / h;
        column[r] = static_cast<uint8_t>(d < 0 ? k - steps : k + steps);
    }
}

void copy_canvas_to_back_page(const StripCanvas& canvas) {
    for (int plane = 0; plane < 4; ++plane) {
        // The plane is selected before the window pointer is fetched, because that pointer is for
        // the plane selected at the time.
        select_plane(plane);
        copy_canvas_plane(canvas, plane, window_selected_plane() + screen_pages.back_page);
    }
}
