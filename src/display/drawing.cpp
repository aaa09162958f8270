// Clipped pixels and lines, stored one byte at a time into the back page.
#include "display/drawing.h"

#include "display/planar_screen.h"
#include "machine/platform.h"

namespace {

void store_pixel(int32_t x, int32_t y, uint8_t colour) {
    select_plane(x & 3);
    window_store(screen_pages.back_page + static_cast<uint32_t>(y * ROW_BYTES + (x >> 2)), colour);
}

bool inside(const ClipRect& rect, int64_t x, int64_t y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

} // namespace

void put_pixel(const ClipRect& rect, int32_t x, int32_t y, uint8_t colour) {
    if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom)
        return;
    store_pixel(x, y, colour);
}

// The clipping works on 64-bit values: for every end point a caller can pass they
// equal the 32-bit results, and far-off end points cannot overflow the products.
// C++ division truncates toward zero, as the clipping expects.
void draw_line(const ClipRect& rect, int32_t x1_in, int32_t y1_in, int32_t x2_in, int32_t y2_in,
               uint8_t colour) {
    int64_t x1 = x1_in, y1 = y1_in, x2 = x2_in, y2 = y2_in;
    if (y2 < y1) {
        int64_t t = x1;
        x1 = x2;
        x2 = t;
        t = y1;
        y1 = y2;
        y2 = t;
    }
    const int64_t dx = x2 - x1;
    const int64_t dy = y2 - y1;

    // Each division below only runs when the two ends lie on opposite sides of the
    // edge it clips against, so its divisor is never zero.
    if (x1 < rect.left) {
        if (x2 < rect.left)
            return;
        y1 += (rect.left - x1) * dy / dx;
        x1 = rect.left;
    } else if (x1 >= rect.right) {
        if (x2 >= rect.right)
            return;
        y1 += (rect.right - x1) * dy / dx;
        x1 = rect.right - 1;
    }
    if (x2 < rect.left) {
        y2 += (rect.left - x2) * dy / dx;
        x2 = rect.left;
    } else if (x2 >= rect.right) {
        y2 += (rect.right - x2) * dy / dx;
        x2 = rect.right - 1;
    }

    if (y2 < rect.top || y1 >= rect.bottom)
        return;
    auto clamp_x = [&](int64_t x) {
        return x < rect.left ? rect.left : (x > rect.right - 1 ? rect.right - 1 : x);
    };
    if (y1 < rect.top) {
        x1 = clamp_x(x1 + (rect.top - y1) * dx / dy);
        y1 = rect.top;
    }
    if (y2 >= rect.bottom) {
        x2 = clamp_x(x2 + (rect.bottom - y2) * dx / dy);
        y2 = rect.bottom - 1;
    }

    int64_t ax = x2 - x1;
    int64_t sx = 1;
    if (ax <= 0) {
        sx = -1;
        ax = -ax;
    }
    const int64_t ay = y2 - y1;
    const int64_t n = ay > ax ? ay : ax;
    int64_t ex = n >> 1, ey = n >> 1;
    int64_t x = x1, y = y1;
    for (int64_t i = 0; i <= n; ++i) {
        if (inside(rect, x, y))
            store_pixel(static_cast<int32_t>(x), static_cast<int32_t>(y), colour);
        ex += ax;
        if (ex > n) {
            ex -= n;
            x += sx;
        }
        ey += ay;
        if (ey > n) {
            ey -= n;
            y += 1;
        }
    }
}
