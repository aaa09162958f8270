// The column span filler: strips between two column buffers, plane by plane.
#include "display/planar_screen.h"
#include "machine/platform.h"
#include "support/test_support.h"
#include "views/column_filler.h"
#include "views/view_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr uint8_t UNTOUCHED = 7;

// A marked back page and both buffers at the same row, so that nothing is painted
// except where a test sets a column.
void fresh_buffers(int32_t row) {
    fresh_program();
    set_planar_mode();
    clear_back_page(UNTOUCHED);
    for (int x = 0; x < 320; ++x)
        view.columns[x] = view.prev_columns[x] = {row, 3};
}

std::vector<int> column_pixels(int x) {
    std::vector<int> c;
    for (int y = 0; y < 200; ++y)
        c.push_back(back_page_pixel(x, y));
    return c;
}

void expect_both_buffers_equal() {
    for (int x = 0; x < 320; ++x) {
        EXPECT_EQ(view.prev_columns[x].y, view.columns[x].y) << x;
        EXPECT_EQ(view.prev_columns[x].colour, view.columns[x].colour) << x;
    }
}

} // namespace

TEST(FillColumnSpans, PaintsEachStripWithItsColourSteps) {
    struct Case {
        int32_t y0;
        uint8_t c0;
        int32_t y1;
        uint8_t c1;
        int first_row;          // where the strip starts after the clamp
        std::vector<int> strip; // expected colours from first_row on (empty: no pixel)
        int32_t stored_row;     // the row both buffers keep
    };
    const Case cases[] = {
        {100, 10, 104, 12, 100, {10, 10, 11, 11}, 104},
        {50, 40, 52, 30, 50, {40, 35}, 52},
        {20, 9, 25, 9, 20, {9, 9, 9, 9, 9}, 25},
        // Colours wrap as bytes only at the ends; a rise of 255 over 3 rows.
        {0, 0, 3, 255, 0, {0, 85, 170}, 3},
        {60, 255, 62, 0, 60, {255, 128}, 62},
        // Current row above or at the previous one: nothing painted.
        {120, 5, 80, 9, 0, {}, 80},
        {120, 5, 120, 9, 0, {}, 120},
        // Clamped before painting.
        {190, 4, 250, 4, 190, std::vector<int>(10, 4), 200},
        {0, 1, -5, 2, 0, {}, 0},
        {0, 6, 200, 6, 0, std::vector<int>(200, 6), 200},
    };
    for (const Case& c : cases) {
        for (int x : {0, 1, 2, 3, 157, 318, 319}) {
            fresh_buffers(0);
            view.prev_columns[x] = {c.y0, c.c0};
            view.columns[x] = {c.y1, c.c1};
            fill_column_spans();
            std::vector<int> expected(200, UNTOUCHED);
            for (size_t r = 0; r < c.strip.size(); ++r)
                expected[static_cast<size_t>(c.first_row) + r] = c.strip[r];
            EXPECT_EQ(column_pixels(x), expected)
                << "column " << x << " rows " << c.y0 << ".." << c.y1;
            EXPECT_EQ(view.columns[x].y, c.stored_row);
            EXPECT_EQ(view.prev_columns[x].colour, c.c1);
            expect_both_buffers_equal();
            // No neighbour was touched.
            for (int other : {x - 1, x + 1}) {
                if (other >= 0 && other < 320) {
                    EXPECT_EQ(column_pixels(other), std::vector<int>(200, UNTOUCHED));
                }
            }
        }
    }
}

TEST(FillColumnSpans, WholeBufferMatchesTheStripFormula) {
    // Over a strip of h rows the r-th row has floor(r * |d| / h) colour steps.
    std::srand(12345);
    for (int round = 0; round < 20; ++round) {
        fresh_buffers(0);
        std::vector<ColumnEntry> prev(320), cur(320);
        for (size_t x = 0; x < 320; ++x) {
            prev[x] = {std::rand() % 201, static_cast<uint8_t>(std::rand() & 255)};
            cur[x] = {std::rand() % 261 - 30, static_cast<uint8_t>(std::rand() & 255)};
            view.prev_columns[x] = prev[x];
            view.columns[x] = cur[x];
        }
        fill_column_spans();
        for (size_t x = 0; x < 320; ++x) {
            const int y0 = prev[x].y;
            const int y1 = cur[x].y < 0 ? 0 : (cur[x].y > 200 ? 200 : cur[x].y);
            const int d = cur[x].colour - prev[x].colour;
            std::vector<int> expected(200, UNTOUCHED);
            for (int r = 0; r < y1 - y0; ++r)
                expected[static_cast<size_t>(y0 + r)] =
                    (prev[x].colour + (d < 0 ? -1 : 1) * (r * std::abs(d) / (y1 - y0))) & 255;
            ASSERT_EQ(column_pixels(static_cast<int>(x)), expected)
                << "round " << round << " column " << x;
        }
        expect_both_buffers_equal();
    }
}

TEST(FillColumnSpans, EveryStripHeightAndColourChangeStepsExactly) {
    // All 200 heights against all colour changes, rising and falling, one strip per column.
    std::vector<std::pair<int, int>> strips; // (height, colour change)
    for (int h = 1; h <= 200; ++h)
        for (int d = -255; d <= 255; ++d)
            strips.push_back({h, d});
    for (size_t base = 0; base < strips.size(); base += 320) {
        fresh_buffers(0);
        for (size_t x = 0; x < 320 && base + x < strips.size(); ++x) {
            const auto [h, d] = strips[base + x];
            const int c0 = d >= 0 ? 0 : 255;
            view.prev_columns[x] = {200 - h, static_cast<uint8_t>(c0)};
            view.columns[x] = {200, static_cast<uint8_t>(c0 + d)};
        }
        fill_column_spans();
        for (size_t x = 0; x < 320 && base + x < strips.size(); ++x) {
            const auto [h, d] = strips[base + x];
            const int c0 = d >= 0 ? 0 : 255;
            for (int r = 0; r < h; ++r) {
                const int steps = r * std::abs(d) / h;
                ASSERT_EQ(back_page_pixel(static_cast<int>(x), 200 - h + r),
                          d >= 0 ? c0 + steps : c0 - steps)
                    << "height " << h << " change " << d << " row " << r;
            }
        }
    }
}

namespace {

// A frame's calls, each changing the columns begin..end - 1; rows now and then beyond
// the screen, so that their clamp shows.
struct RangeCall {
    int begin, end;
    std::vector<ColumnEntry> entries; // for begin..end - 1
};

std::vector<RangeCall> range_calls(size_t count, unsigned seed) {
    std::srand(seed);
    std::vector<RangeCall> calls(count);
    for (size_t c = 0; c < count; ++c) {
        RangeCall& call = calls[c];
        call.begin = c + 1 == count ? 0 : std::rand() % 100;
        call.end = c + 1 == count ? 320 : 220 + std::rand() % 101;
        for (int x = call.begin; x < call.end; ++x) {
            const int pick = std::rand() % 20;
            const int32_t row = pick == 0   ? -50 - std::rand() % 1000
                                : pick == 1 ? 201 + std::rand() % 1000
                                            : std::rand() % 201;
            call.entries.push_back({c + 1 == count ? 200 : row, static_cast<uint8_t>(std::rand())});
        }
    }
    return calls;
}

// The calls as entries painted at once, or as lines of a frame that announced
// `announced` calls (0: none, painted at once).
FillerState run_calls(const std::vector<RangeCall>& calls, bool lines, int announced) {
    fresh_program();
    set_planar_mode();
    std::srand(11);
    for (int x = 0; x < 320; ++x) {
        view.prev_columns[x] = {std::rand() % 201, static_cast<uint8_t>(std::rand())};
        view.columns[x] = {std::rand() % 230 - 15, static_cast<uint8_t>(std::rand())};
    }
    const bool batched = announced > 0 && begin_frame_fill(announced);
    if (!batched)
        clear_back_page(0);
    for (const RangeCall& call : calls) {
        if (!lines) {
            for (int x = call.begin; x < call.end; ++x)
                view.columns[x] = call.entries[static_cast<size_t>(x - call.begin)];
            fill_column_spans();
            continue;
        }
        const FrameLine line = next_frame_line();
        for (int x = call.begin; x < call.end; ++x) {
            const ColumnEntry& e = call.entries[static_cast<size_t>(x - call.begin)];
            line.rows[x] = static_cast<uint8_t>(e.y < 0 ? 0 : (e.y > 200 ? 200 : e.y));
            line.colours[x] = e.colour;
        }
        // A march's stores may run sixteen bytes past its columns.
        for (int x = call.end; x < call.end + 16; ++x)
            line.rows[x] = line.colours[x] = 0xEE;
        fill_frame_line(call.begin, call.end);
    }
    if (batched)
        finish_frame_fill();
    return filler_state();
}

} // namespace

TEST(FrameFill, CallsAsLinesPaintWhatCallsAsEntriesPaint) {
    struct Case {
        const char* name;
        size_t calls;
        int announced;
    };
    const Case cases[] = {
        {"batched frame", 65, 65},
        {"more calls than announced", 200, 12}, // runs out of room mid-frame
        {"not batched", 30, 0},
    };
    for (const Case& c : cases) {
        const std::vector<RangeCall> calls = range_calls(c.calls, static_cast<unsigned>(c.calls));
        const FillerState entries = run_calls(calls, false, 0);
        const FillerState lines = run_calls(calls, true, c.announced);
        EXPECT_EQ(lines.page, entries.page) << c.name;
        EXPECT_EQ(lines.buffers, entries.buffers) << c.name;
    }
}
