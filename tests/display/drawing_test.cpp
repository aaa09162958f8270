// Clipped pixels and lines in the back page.
#include "display/drawing.h"
#include "display/planar_screen.h"
#include "machine/platform.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Orders by row, then column, so that expected points can be listed in drawing order and still
// compare equal to lit_pixels().
Pixels sorted(Pixels p) {
    std::sort(p.begin(), p.end(), [](auto a, auto b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    return p;
}

Pixels diagonal(int x0, int y0, int count) {
    Pixels p;
    for (int i = 0; i < count; ++i)
        p.push_back({x0 + i, y0 + i});
    return p;
}

} // namespace

TEST(DrawLine, LightsTheStepsOfTheLine) {
    struct Case {
        int x1, y1, x2, y2;
        Pixels expected;
    };
    // The line from (0,0) to (5,2) appears in both directions with one expected set: swapping the
    // ends must not move a pixel. The two long diagonals are cut by the screen, -10..10 to the
    // eleven points 0..10, and 310..330 to the ten columns 310..319.
    const Case cases[] = {
        {10, 10, 12, 10, {{10, 10}, {11, 10}, {12, 10}}},
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
        {5, 2, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
        {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}}},
        // The longer extent is 1: both stores land on the first point.
        {10, 10, 11, 10, {{10, 10}}},
        {40, 50, 40, 50, {{40, 50}}},
        {-10, -10, 10, 10, diagonal(0, 0, 11)},
        {310, 190, 330, 210, diagonal(310, 190, 10)},
        // Wholly outside: left, right, above, below.
        {-50, 10, -1, 100, {}},
        {320, 10, 400, 100, {}},
        {10, -30, 200, -1, {}},
        {10, 200, 200, 260, {}},
    };
    // Each case starts on a fresh screen, or pixels of the previous line would be counted with it.
    for (const Case& c : cases) {
        fresh_screen();
        draw_line(SCREEN_CLIP, c.x1, c.y1, c.x2, c.y2, 255);
        EXPECT_EQ(lit_pixels(), sorted(c.expected))
            << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")";
    }
}

TEST(DrawLine, ClipsAtTheRightEdgeFromTheExclusiveBound) {
    fresh_screen();
    draw_line(SCREEN_CLIP, 330, 0, 300, 30, 255);
    const Pixels lit = lit_pixels();
    // The row is computed for column 320, the column then set to 319: one pixel per row 10..30.
    ASSERT_EQ(lit.size(), 21u);
    // On this line x + y is 330, so column 320 gives row 10. The pixel is stored at column 319,
    // which therefore holds both row 10 and row 11.
    EXPECT_EQ(lit.front(), std::make_pair(319, 10));
    EXPECT_EQ(lit.back(), std::make_pair(300, 30));
    for (size_t i = 0; i < lit.size(); ++i)
        EXPECT_EQ(lit[i].second, 10 + static_cast<int>(i));
}

TEST(PutPixel, StoresOnlyInsideTheRectangleAtThePlaneAndByteOfThePixel) {
    fresh_screen();
    // The right and bottom bounds are exclusive: 320 and 200 are already outside. The INT32
    // extremes check that the comparison holds at the limits of the type.
    const std::pair<int, int> outside[] = {
        {320, 5}, {5, 200}, {-1, 5}, {5, -1}, {INT32_MIN, INT32_MAX}};
    for (auto [x, y] : outside)
        put_pixel(SCREEN_CLIP, x, y, 255);
    EXPECT_TRUE(lit_pixels().empty());

    const std::pair<int, int> inside[] = {{0, 0}, {319, 199}, {5, 7}, {6, 7}, {7, 7}, {8, 7}};
    for (auto [x, y] : inside)
        put_pixel(SCREEN_CLIP, x, y, 255);
    EXPECT_EQ(lit_pixels(), sorted(Pixels(std::begin(inside), std::end(inside))));
    // Four neighbouring pixels share one byte offset, one in each plane: x = 319 is plane 319 % 4
    // = 3, byte 319 / 4 = 79 of row 199.
    EXPECT_EQ(video_planes.plane[3][screen_pages.back_page + 199 * 80 + 79], 255);
    // Pixel (6,7) lands in plane 2 at byte 1 of row 7.
    EXPECT_EQ(video_planes.plane[2][screen_pages.back_page + 7 * 80 + 1], 255);

    // A smaller rectangle bounds the store too.
    fresh_screen();
    // Columns 10..29 and rows 20..39 are inside, so of the four stores below only the one at the
    // top left corner remains.
    const ClipRect box = {10, 20, 30, 40};
    put_pixel(box, 9, 25, 255);
    put_pixel(box, 30, 25, 255);
    put_pixel(box, 15, 40, 255);
    put_pixel(box, 10, 20, 255);
    EXPECT_EQ(lit_pixels(), (Pixels{{10, 20}}));
}
