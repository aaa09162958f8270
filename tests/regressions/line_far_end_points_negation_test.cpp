// Found by the sanitizers while the clipper was written: end points near the 32-bit
// limits were negated in 32 bits, which is undefined. Clipping is done in 64 bits now.
#include "display/drawing.h"
#include "display/planar_screen.h"
#include "machine/platform.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(Regression, LineWithFarOffEndPointsNegatedPastInt32) {
    const int32_t far[] = {INT32_MIN, -1000000000, -321, 0, 160, 319, 320, 1000000000, INT32_MAX};
    for (int32_t a : far)
        for (int32_t b : far) {
            fresh_screen();
            draw_line(SCREEN_CLIP, a, b, b, a, 255);
            draw_line(SCREEN_CLIP, a, b / 2, 160, 100, 255);
            lit_pixels(); // checks that only the page's own bytes changed
            for (int p = 0; p < 4; ++p)
                for (uint32_t i = 0; i < VIDEO_WINDOW_SIZE; ++i)
                    if (i < screen_pages.back_page || i >= screen_pages.back_page + PAGE_BYTES) {
                        ASSERT_EQ(video_planes.plane[p][i], 0) << "outside the page at " << i;
                    }
        }
}
