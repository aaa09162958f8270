// Formatted text in the 8 x 8 font: transparent glyph pixels in colour 255,
// cells every 8 pixels, one shared buffer, and the font itself.
#include "display/planar_screen.h"
#include "display/text.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The back page as 320 x 200 indices, read straight from the planes.
std::vector<uint8_t> back_page() {
    // Four neighbouring pixels share one byte address, one in each plane, so a row of 320 takes 80
    // bytes. Pixel (6, 190) is in plane 2 at byte 190 * 80 + 1 = 15201 of the page.
    std::vector<uint8_t> v(SCREEN_WIDTH * SCREEN_HEIGHT);
    for (uint32_t y = 0; y < SCREEN_HEIGHT; ++y)
        for (uint32_t x = 0; x < SCREEN_WIDTH; ++x)
            v[y * SCREEN_WIDTH + x] =
                video_planes.plane[x % 4][screen_pages.back_page + y * 80 + x / 4];
    return v;
}

// A background with a different colour at almost every pixel, never 255.
void paint_background() {
    // The remainder by 255 gives 0..254, so a 255 read back later can only come from drawn text.
    // Neighbours in a row differ by 7 and in a column by 13 (modulo 255), which makes a misplaced
    // store visible.
    for (uint32_t y = 0; y < SCREEN_HEIGHT; ++y)
        for (uint32_t x = 0; x < SCREEN_WIDTH; ++x)
            video_planes.plane[x % 4][screen_pages.back_page + y * 80 + x / 4] =
                static_cast<uint8_t>((x * 7 + y * 13) % 255);
}

// A glyph is eight bytes, one per row from the top, with the leftmost pixel in the highest bit.
// There is no range check on c; the calls here pass codes below 128.
bool lit(unsigned char c, int row, int column) {
    return FONT_GLYPHS[8 * c + row] & (0x80 >> column);
}

// What the page must hold after drawing text at (x, y) over the given picture.
std::vector<uint8_t> expected_over(std::vector<uint8_t> page, int x, int y,
                                   const std::string& text) {
    // Cell n starts 8 * n pixels right of x and only lit pixels are replaced. The index is not
    // checked, so the whole text must fit the page: 11 characters at (6, 190) end at column 93,
    // row 197.
    for (size_t n = 0; n < text.size(); ++n)
        for (int j = 0; j < 8; ++j)
            for (int k = 0; k < 8; ++k)
                if (lit(static_cast<unsigned char>(text[n]), j, k))
                    page[static_cast<size_t>((y + j) * SCREEN_WIDTH + x + 8 * static_cast<int>(n) +
                                             k)] = 255;
    return page;
}

struct TextTest : ::testing::Test {
    void SetUp() override {
        fresh_program();
        set_planar_mode();
        paint_background();
    }
};

} // namespace

TEST_F(TextTest, StoresGlyphPixelsOnlyAndKeepsTheBackground) {
    const std::vector<uint8_t> before = back_page();
    std::vector<uint8_t> front_before;
    for (int p = 0; p < 4; ++p)
        front_before.insert(front_before.end(), video_planes.plane[p] + screen_pages.front_page,
                            video_planes.plane[p] + screen_pages.front_page + PAGE_BYTES);
    draw_text(6, 190, "S:%5d%s%s", -25, " A", " G");
    // "%5d" pads -25 to five characters, which gives the two blanks after the colon.
    EXPECT_STREQ(text_buffer, "S:  -25 A G");
    const std::vector<uint8_t> after = back_page();
    EXPECT_EQ(after, expected_over(before, 6, 190, "S:  -25 A G"));
    // If the glyphs were blank, the expected picture would equal the background and the check
    // above would pass without any text drawn.
    EXPECT_NE(after, before);
    // The front page is never drawn on.
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(std::memcmp(video_planes.plane[p] + screen_pages.front_page,
                              front_before.data() + p * PAGE_BYTES, PAGE_BYTES),
                  0)
            << "plane " << p;
}

TEST_F(TextTest, EmptyTextAndSpacesStoreNothing) {
    const std::vector<uint8_t> before = back_page();
    draw_text(40, 40, "%s", "");
    EXPECT_EQ(back_page(), before);
    draw_text(40, 40, "    ");
    EXPECT_EQ(back_page(), before);
}

TEST_F(TextTest, ASpaceAdvancesTheNextCellByEight) {
    const std::vector<uint8_t> before = back_page();
    draw_text(21, 50, " z");
    const std::vector<uint8_t> spaced = back_page();
    EXPECT_EQ(spaced, expected_over(before, 29, 50, "z"));
}

TEST_F(TextTest, TwoCallsReuseTheBuffer) {
    const std::vector<uint8_t> before = back_page();
    draw_text(6, 160, "x:%5d", 12345);
    draw_text(6, 170, "y:%5d", -7);
    // The buffer keeps the second text alone, while the page keeps both: rows 160..167 and
    // 170..177 do not overlap.
    EXPECT_STREQ(text_buffer, "y:   -7");
    EXPECT_EQ(back_page(),
              expected_over(expected_over(before, 6, 160, "x:12345"), 6, 170, "y:   -7"));
}

TEST_F(TextTest, LongTextIsCutAtNinetyNineCharacters) {
    const std::string long_text(150, '-');
    draw_text(0, 0, "%s", long_text.c_str());
    EXPECT_EQ(std::strlen(text_buffer), 99u);
    EXPECT_EQ(std::string(text_buffer), long_text.substr(0, 99));
}

TEST_F(TextTest, CodesAboveTheFontAreBlankCells) {
    const std::vector<uint8_t> before = back_page();
    // The literal is in two pieces because a hex escape takes in each hex digit that follows, so
    // "\xffA" would be a single code. The two blank cells move the A to 100 + 16 = 116.
    draw_text(100, 20,
              "\x80\xff"
              "A");
    EXPECT_EQ(back_page(), expected_over(before, 116, 20, "A"));
}

TEST_F(TextTest, TextOffThePageWrapsInsideTheVideoWindow) {
    // No clipping: a store off the page lands at its offset modulo 64 KB, and a
    // pixel left of column 0 ends the row above.
    const struct { int x, y; } places[] = {{0, 819}, {-20, 10}, {312, 199}};
    for (const auto& at : places) {
        SCOPED_TRACE(at.y);
        draw_text(at.x, at.y, "-");
        for (int j = 0; j < 8; ++j)
            for (int k = 0; k < 8; ++k) {
                if (!lit('-', j, k))
                    continue;
                const int px = at.x + k;
                // The shift and mask round towards minus infinity where / and % would round
                // towards zero: px = -20 gives plane 0 and byte -5, which is column 300 of the row
                // above. Signed 64-bit arithmetic keeps such a negative step intact until the
                // mask.
                const int64_t offset = screen_pages.back_page + int64_t{at.y + j} * 80 + (px >> 2);
                EXPECT_EQ(video_planes.plane[px & 3][offset & 0xFFFF], 255)
                    << "row " << j << " column " << k;
            }
    }
}

TEST(Font, OverlayCharactersHaveDistinctNonEmptyGlyphs) {
    const std::string chars = "0123456789-:xyzSAG";
    for (char a : chars) {
        const uint8_t* ga = FONT_GLYPHS + 8 * a;
        EXPECT_NE(std::vector<uint8_t>(ga, ga + 8), std::vector<uint8_t>(8, 0))
            << "'" << a << "' is empty";
        // The a < b test takes each pair once and never compares a glyph with itself.
        for (char b : chars)
            if (a < b) {
                EXPECT_NE(std::memcmp(ga, FONT_GLYPHS + 8 * b, 8), 0)
                    << "'" << a << "' = '" << b << "'";
            }
    }
}

TEST(Font, PrintableCodesLitControlCodesAndSpaceBlank) {
    for (int c = 0; c < 128; ++c) {
        bool any = false;
        for (int j = 0; j < 8; ++j)
            any = any || FONT_GLYPHS[8 * c + j] != 0;
        const bool printable = c > 32 && c < 127;
        // Codes 33..126 must have a lit row and 0..32 must have none. Code 127 meets neither
        // branch and may look either way.
        if (printable) {
            EXPECT_TRUE(any) << "code " << c;
        } else if (c <= 32) {
            EXPECT_FALSE(any) << "code " << c;
        }
    }
}
