// The filler's fast loops at their edges, each against the rule it stands for: the
// strips they paint and the bytes they keep. (The march's vector loops are checked
// whole frames at a time against the literal march, in pilot_view_test.cpp.)
#include "display/planar_screen.h"
#include "machine/platform.h"
#include "support/test_support.h"
#include "views/column_filler.h"
#include "views/filler_kernels.h"
#include "views/view_state.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint8_t MARK = 0xA5;

struct Strips {
    uint8_t top[SCREEN_WIDTH], end[SCREEN_WIDTH], bottom[SCREEN_WIDTH];
    uint8_t from[SCREEN_WIDTH], to[SCREEN_WIDTH];
};

uint8_t expected_colour(const Strips& s, size_t x, int r) {
    const int h = s.bottom[x] - s.top[x], d = s.to[x] - s.from[x];
    const int steps = r * (d < 0 ? -d : d) / h;
    return static_cast<uint8_t>(d < 0 ? s.from[x] - steps : s.from[x] + steps);
}

// Paints one strip per column, from top to bottom and cut short at end by a closing
// set of rows there, into marked planes, and checks every pixel: the strip's rows from
// top to end by the colour rule, colour 0 everywhere else.
::testing::AssertionResult paints_by_the_rule(const Strips& s) {
    static uint8_t rows[3][SCREEN_WIDTH], colours[3][SCREEN_WIDTH];
    static uint8_t planes[4][PAGE_BYTES];
    std::memcpy(rows[0], s.top, SCREEN_WIDTH);
    std::memcpy(rows[1], s.bottom, SCREEN_WIDTH);
    std::memcpy(rows[2], s.end, SCREEN_WIDTH);
    std::memcpy(colours[0], s.from, SCREEN_WIDTH);
    std::memcpy(colours[1], s.to, SCREEN_WIDTH);
    std::memset(colours[2], MARK, SCREEN_WIDTH);
    std::memset(planes, MARK, sizeof planes);
    uint8_t* const pointers[4] = {planes[0], planes[1], planes[2], planes[3]};
    paint_frame_rows(rows, colours, 3, true, pointers);
    for (size_t x = 0; x < SCREEN_WIDTH; ++x)
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            const bool painted = y >= s.top[x] && y < s.end[x];
            const uint8_t expected = painted ? expected_colour(s, x, y - s.top[x]) : 0;
            const uint8_t got = planes[x & 3][y * ROW_BYTES + x / 4];
            if (got != expected)
                return ::testing::AssertionFailure()
                       << "column " << x << " row " << y << " is " << int(got) << ", expected "
                       << int(expected) << " (rows " << int(s.top[x]) << ".." << int(s.bottom[x])
                       << ", shown to " << int(s.end[x]) << ", colours " << int(s.from[x]) << ".."
                       << int(s.to[x]) << ")";
        }
    return ::testing::AssertionSuccess();
}

uint8_t random_byte() {
    return static_cast<uint8_t>(std::rand() & 255);
}

constexpr uint8_t UNTOUCHED = 7;

// Mostly the short strips of real frames, some tall ones, and rows far out of range.
int32_t random_row(bool previous) {
    const int pick = std::rand() % 20;
    if (pick == 0) {
        const int32_t wild[] = {INT32_MIN, -1000, -5, -1, 201, 250, INT32_MAX};
        return wild[std::rand() % 7];
    }
    if (pick < 4)
        return std::rand() % 201;
    return previous ? 100 : 100 + std::rand() % 12 - 3;
}

} // namespace

TEST(FillColumnSpans, RowsFarOutOfRangeInEitherBufferPaintByTheRule) {
    // Every strip against its formula; a previous row below 0 (only a hand-made buffer
    // has one) is painted from row 0.
    std::srand(99);
    for (int round = 0; round < 60; ++round) {
        fresh_program();
        set_planar_mode();
        clear_back_page(UNTOUCHED);
        std::vector<ColumnEntry> prev(320), cur(320);
        for (size_t x = 0; x < 320; ++x) {
            prev[x] = {random_row(true), random_byte()};
            cur[x] = {random_row(false), random_byte()};
            view.prev_columns[x] = prev[x];
            view.columns[x] = cur[x];
        }
        fill_column_spans();
        for (size_t x = 0; x < 320; ++x) {
            const int64_t y0 = prev[x].y < 0 ? 0 : prev[x].y;
            const int32_t y1 = cur[x].y < 0 ? 0 : (cur[x].y > 200 ? 200 : cur[x].y);
            const int d = cur[x].colour - prev[x].colour;
            for (int y = 0; y < 200; ++y) {
                int expected = UNTOUCHED;
                if (y >= y0 && y < y1) {
                    const int64_t r = y - y0, h = y1 - y0;
                    expected = static_cast<int>(
                        (prev[x].colour + (d < 0 ? -1 : 1) * (r * std::abs(d) / h)) & 255);
                }
                ASSERT_EQ(back_page_pixel(static_cast<int>(x), y), expected)
                    << "round " << round << " column " << x << " row " << y << " from " << prev[x].y
                    << " to " << cur[x].y;
            }
            ASSERT_EQ(view.columns[x].y, y1);
            ASSERT_EQ(view.prev_columns[x].y, y1);
            ASSERT_EQ(view.prev_columns[x].colour, cur[x].colour);
        }
    }
}

TEST(PaintStrips, EveryHeightAndColourChangeAsTheRuleStates) {
    // Every strip height against every colour change (every seventeenth past the short
    // strips), rising and falling, shown whole and cut short, 320 to a frame, so that each
    // lands in many places of the loops' groups of columns.
    std::srand(3);
    Strips s;
    size_t x = 0;
    for (int h = 1; h <= 200; ++h)
        for (int d = -255; d <= 255; d += (h <= 9 ? 1 : 17)) {
            const int from = d >= 0 ? std::rand() % (256 - d) : -d + std::rand() % (256 + d);
            s.top[x] = static_cast<uint8_t>(std::rand() % (201 - h));
            s.bottom[x] = static_cast<uint8_t>(s.top[x] + h);
            s.end[x] = static_cast<uint8_t>(s.top[x] + (x % 3 == 0 ? 1 + std::rand() % h : h));
            s.from[x] = static_cast<uint8_t>(from);
            s.to[x] = static_cast<uint8_t>(from + d);
            if (++x == SCREEN_WIDTH) {
                ASSERT_TRUE(paints_by_the_rule(s)) << "heights up to " << h;
                x = 0;
            }
        }
    ASSERT_TRUE(paints_by_the_rule(s));
}

TEST(PaintStrips, HiddenAndShortestStripsAmongOthers) {
    // Random calls where most strips are hidden (top >= end, the later calls cover them),
    // with strips that reach the screen's bottom row and ones a single row high.
    std::srand(77);
    for (int round = 0; round < 200; ++round) {
        Strips s;
        for (size_t x = 0; x < SCREEN_WIDTH; ++x) {
            const int pick = std::rand() % 10;
            const int top = std::rand() % 200;
            const int h = 1 + std::rand() % (pick < 4 && top < 192 ? 8 : 200 - top);
            s.top[x] = static_cast<uint8_t>(top);
            s.bottom[x] = static_cast<uint8_t>(top + h);
            s.end[x] = static_cast<uint8_t>(pick < 6 ? top + 1 + std::rand() % h
                                                     : std::rand() % (top + 1));
            s.from[x] = random_byte();
            s.to[x] = random_byte();
        }
        ASSERT_TRUE(paints_by_the_rule(s)) << "round " << round;
    }
}

TEST(PaintStrips, FramesAfterFramesLeaveNothingBehind) {
    // Frames in turn that paint every row, then only some columns low down, then
    // nothing, then every row again: what one frame painted never shows in the next,
    // and rows above every strip come out clear.
    struct Frame {
        int first_column, past_column, top, end;
    };
    const Frame frames[] = {
        {0, 320, 0, 200},     {70, 130, 150, 152}, {0, 0, 0, 0},  {0, 320, 0, 200},
        {319, 320, 199, 200}, {0, 320, 0, 200},    {0, 16, 3, 9},
    };
    for (const Frame& f : frames) {
        Strips s;
        for (size_t x = 0; x < SCREEN_WIDTH; ++x) {
            const bool painted =
                static_cast<int>(x) >= f.first_column && static_cast<int>(x) < f.past_column;
            s.top[x] = static_cast<uint8_t>(painted ? f.top : 120);
            s.bottom[x] = static_cast<uint8_t>(painted ? 200 : 130);
            s.end[x] = static_cast<uint8_t>(painted ? f.end : 120);
            s.from[x] = static_cast<uint8_t>(x * 7);
            s.to[x] = static_cast<uint8_t>(255 - x);
        }
        ASSERT_TRUE(paints_by_the_rule(s)) << "columns " << f.first_column << ".." << f.past_column;
    }
}

TEST(PaintStrips, QuotientsAreExact) {
    // Every colour change over every strip height the painting divides by.
    uint8_t a[32], h[32], q[32];
    for (int ad = 0; ad <= 255; ++ad)
        for (int h0 = 1; h0 <= 255; h0 += 32) {
            for (int i = 0; i < 32; ++i) {
                a[i] = static_cast<uint8_t>(ad);
                h[i] = static_cast<uint8_t>(h0 + i > 255 ? 255 : h0 + i);
            }
            strip_quotients(a, h, q);
            for (int i = 0; i < 32; ++i)
                ASSERT_EQ(q[i], ad / h[i]) << ad << " / " << int(h[i]);
        }
}

TEST(RecordColumnEntries, ClampedRowsAndColoursAsBytes) {
    // Rows far outside the screen and the entries' spare bytes filled, as stores of whole
    // words leave them.
    std::srand(5);
    const int32_t rows[] = {INT32_MIN, -1000000, -1, 0, 1, 199, 200, 201, 255, 256, INT32_MAX};
    ColumnEntry entries[SCREEN_WIDTH];
    for (int round = 0; round < 20; ++round) {
        for (size_t x = 0; x < SCREEN_WIDTH; ++x) {
            const int32_t row = std::rand() % 2 ? rows[std::rand() % 11] : std::rand() % 201;
            const uint64_t word = static_cast<uint32_t>(row) | uint64_t{random_byte()} << 32 |
                                  uint64_t{static_cast<uint32_t>(std::rand())} << 40;
            std::memcpy(&entries[x], &word, sizeof word);
        }
        uint8_t kept_rows[SCREEN_WIDTH], kept_colours[SCREEN_WIDTH];
        record_column_entries(entries, kept_rows, kept_colours);
        for (size_t x = 0; x < SCREEN_WIDTH; ++x) {
            const int32_t y = entries[x].y;
            ASSERT_EQ(kept_rows[x], y < 0 ? 0 : (y > 200 ? 200 : y)) << "row " << y;
            ASSERT_EQ(kept_colours[x], entries[x].colour) << x;
        }
    }
}
