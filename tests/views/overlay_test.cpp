// The instrument overlay, checked as whole pictures: over a plain background
// exactly the sight, the four text lines and the minimap are lit.
#include "display/planar_screen.h"
#include "machine/platform.h"
#include "support/test_support.h"
#include "views/overlay.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

constexpr uint8_t BACKGROUND = 7;

// A screen held one byte per pixel, row after row; a wanted picture starts as plain background and
// has 255 drawn on it. Coordinates are not checked, so callers must stay within 320 x 200.
struct Picture {
    std::vector<uint8_t> px = std::vector<uint8_t>(320 * 200, BACKGROUND);
    void lit(int x, int y) { px[static_cast<size_t>(y * 320 + x)] = 255; }
    void row(int x1, int x2, int y) {
        for (int x = x1; x <= x2; ++x)
            lit(x, y);
    }
    void column(int x, int y1, int y2) {
        for (int y = y1; y <= y2; ++y)
            lit(x, y);
    }
    // Text as the 8 x 8 font lays it out, glyph rows top first, bit 7 leftmost.
    void text(int x, int y, const std::string& s) {
        // Each character has eight consecutive bytes, so 'A' (65) starts at 520; the cast keeps
        // the index from going negative where char is signed. Clear bits leave the background
        // alone.
        for (size_t i = 0; i < s.size(); ++i)
            for (int j = 0; j < 8; ++j)
                for (int k = 0; k < 8; ++k)
                    if (FONT_GLYPHS[8 * static_cast<uint8_t>(s[i]) + j] & (0x80 >> k))
                        lit(x + 8 * static_cast<int>(i) + k, y + j);
    }
};

void start_screen() {
    fresh_program();
    set_planar_mode();
    clear_back_page(BACKGROUND);
}

// Reads the planes directly: a row takes 80 bytes in each plane and the low two bits of x choose
// the plane, so (317, 66) is byte 5359 of the page in plane 1.
Picture back_page() {
    Picture p;
    for (uint32_t y = 0; y < 200; ++y)
        for (uint32_t x = 0; x < 320; ++x)
            p.px[y * 320 + x] =
                video_planes.plane[x & 3][screen_pages.back_page + y * 80 + (x >> 2)];
    return p;
}

// Where two pictures differ, as a short list for the failure message.
std::string differences(const Picture& got, const Picture& want) {
    // Equal pictures give an empty string, which the tests expect; otherwise all differences are
    // counted but only the first twelve listed.
    std::string out;
    int n = 0;
    for (size_t i = 0; i < 320 * 200; ++i) {
        if (got.px[i] == want.px[i])
            continue;
        if (++n <= 12)
            out += " (" + std::to_string(i % 320) + "," + std::to_string(i / 320) +
                   ")=" + std::to_string(got.px[i]);
    }
    return n ? std::to_string(n) + " pixels differ:" + out : "";
}

// Nine-pixel ticks at the middles of the sides of a square from (253, 2) to (317, 66).
void minimap_marks(Picture& p) {
    p.row(281, 289, 2);
    p.column(317, 30, 38);
    p.row(281, 289, 66);
    p.column(253, 30, 38);
}

// The fixed arms leave a gap around (160, 100), where the mouse's marks move: the upright bar
// shifts only with mx, the level bar only with my.
void cross(Picture& p, int mx, int my) {
    p.row(140, 150, 100);
    p.row(170, 180, 100);
    p.column(160, 85, 90);
    p.column(160, 110, 115);
    p.column(mx, 95, 105);
    p.row(155, 165, my);
}

} // namespace

TEST(Minimap, MarksAndTheDotOfTheRoundedCell) {
    struct Case {
        int cell_x, cell_y, dot_x, dot_y;
    };
    // Eight cells share a dot, rounded to the nearest: (511 + 4) / 8 = 64 puts the dot at 253 + 64
    // = 317, while cell 3 still gives 253 and cell 4 gives 254.
    const Case cases[] = {{0, 3, 253, 2},  {511, 508, 317, 66}, {4, 4, 254, 3},
                          {3, 11, 253, 3}, {256, 0, 285, 2},    {100, 400, 266, 52}};
    for (const Case& c : cases) {
        start_screen();
        draw_minimap(c.cell_x, c.cell_y);
        Picture want;
        minimap_marks(want);
        want.lit(c.dot_x, c.dot_y);
        EXPECT_EQ(differences(back_page(), want), "") << "cell " << c.cell_x << "," << c.cell_y;
    }
}

TEST(Overlay, WholePictureForFlagsSpeedsAndMouse) {
    struct Case {
        OverlayValues values;
        const char* lines[4];
        int marker_x, marker_y; // of the mouse cross; -1 when none is drawn
        int dot_x, dot_y;
    };
    // The S line shows the speed negated, so 256 reads -256, while INT32_MIN has no positive
    // counterpart and reads unchanged. Numbers are padded to five characters and longer ones run
    // on, as 123456 does. The marker follows 140 + mouse x / 8 and 87 + mouse y / 8: mouse (319,
    // 199) gives (179, 111).
    const Case cases[] = {
        // The start state: speed -2000 shows as 2000, autopilot on.
        {{false, 160, 100, 4, 4, 11024, -2000, true, false},
         {"x:    4", "y:    4", "z:11024", "S: 2000 A"},
         -1,
         -1,
         254,
         3},
        {{true, 0, 0, 0, 511, 3024, 256, false, true},
         {"x:    0", "y:  511", "z: 3024", "S: -256 G"},
         140,
         87,
         253,
         66},
        {{true, 319, 199, 511, 3, 40832, 0, true, true},
         {"x:  511", "y:    3", "z:40832", "S:    0 A G"},
         179,
         111,
         317,
         2},
        // Both markers through the centre.
        {{true, 163, 107, 3, 11, 123456, INT32_MIN, false, false},
         {"x:    3", "y:   11", "z:123456", "S:-2147483648"},
         160,
         100,
         253,
         3},
        {{true, 50, 20, 12, 20, 5000, -INT32_MAX, true, true},
         {"x:   12", "y:   20", "z: 5000", "S:2147483647 A G"},
         146,
         89,
         255,
         5},
    };
    for (const Case& c : cases) {
        start_screen();
        draw_overlay(c.values);
        Picture want;
        if (c.marker_x >= 0)
            cross(want, c.marker_x, c.marker_y);
        for (int i = 0; i < 4; ++i)
            want.text(6, 160 + 10 * i, c.lines[i]);
        minimap_marks(want);
        want.lit(c.dot_x, c.dot_y);
        EXPECT_EQ(differences(back_page(), want), "") << c.lines[3];
    }
}
