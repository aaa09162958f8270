// A frame's filler calls batched and painted at the end must give the page and the
// buffers that painting each call at once gives.
#include "display/planar_screen.h"
#include "machine/platform.h"
#include "support/test_support.h"
#include "views/column_filler.h"
#include "views/view_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

struct Call {
    std::vector<ColumnEntry> entries;
};

// Rows like a frame's (mostly a few rows apart from call to call), with jumps, rows out
// of range and, when asked, a last call that closes every column at row 200.
std::vector<Call> random_calls(size_t count, bool closed, unsigned seed) {
    std::srand(seed);
    std::vector<Call> calls(count);
    std::vector<int32_t> row(320);
    for (size_t x = 0; x < 320; ++x)
        row[x] = std::rand() % 201;
    for (size_t c = 0; c < count; ++c) {
        calls[c].entries.resize(320);
        for (size_t x = 0; x < 320; ++x) {
            const int pick = std::rand() % 40;
            if (pick == 0)
                row[x] = std::rand() % 2 ? -7 - std::rand() % 1000 : 201 + std::rand() % 1000;
            else if (pick < 4)
                row[x] = std::rand() % 201;
            else
                row[x] = (row[x] < 0 ? 0 : (row[x] > 200 ? 200 : row[x])) + std::rand() % 7 - 2;
            calls[c].entries[x] = {row[x], static_cast<uint8_t>(std::rand() & 255)};
        }
    }
    if (closed)
        for (ColumnEntry& e : calls.back().entries)
            e = {200, 33};
    return calls;
}

FillerState run(const std::vector<Call>& calls, int announced) {
    fresh_program();
    set_planar_mode();
    clear_back_page(9); // the batch must cover every byte
    std::srand(5);
    for (int x = 0; x < 320; ++x)
        view.prev_columns[x] = {std::rand() % 230 - 15, static_cast<uint8_t>(std::rand())};
    const bool batched = announced > 0 && begin_frame_fill(announced);
    if (!batched)
        clear_back_page(0);
    for (const Call& call : calls) {
        for (size_t x = 0; x < 320; ++x)
            view.columns[x] = call.entries[x];
        fill_column_spans();
    }
    if (batched)
        finish_frame_fill();
    return filler_state();
}

// Calls whose strips overlap the earlier ones, some a single row high across the
// screen, some taller, the last leaving the rows above 200: painted whole, in call order.
std::vector<Call> overlapping_calls() {
    const int32_t rows[] = {120, 60, 61, 130, 90, 91, 92, 150, 100, 101};
    std::vector<Call> calls;
    for (size_t c = 0; c < std::size(rows); ++c) {
        Call call;
        for (int32_t x = 0; x < 320; ++x)
            call.entries.push_back(
                {rows[c] + (c % 3 == 2 ? 0 : x % 5), static_cast<uint8_t>(40 * c + x)});
        calls.push_back(call);
    }
    return calls;
}

TEST(FrameFill, BatchedCallsPaintWhatImmediateCallsPaint) {
    struct Case {
        const char* name;
        size_t calls;
        int announced;
        bool closed;
    };
    const Case cases[] = {
        {"closed frame", 65, 65, true}, // the pilot view's own case
        {"one closing call", 1, 1, true},
        {"open frame", 40, 40, false},                // last call leaves rows above 200
        {"more calls than announced", 200, 12, true}, // runs out of room mid-frame
        {"too many to batch", 150, 150, true},        // declined: painted at once
        {"open frame of overlapping strips", 0, 10, false},
    };
    for (const Case& c : cases) {
        const std::vector<Call> calls =
            c.calls == 0 ? overlapping_calls()
                         : random_calls(c.calls, c.closed, static_cast<unsigned>(c.calls * 31 + 7));
        const FillerState at_once = run(calls, 0);
        const FillerState batched = run(calls, c.announced);
        EXPECT_EQ(batched.page, at_once.page) << c.name;
        EXPECT_EQ(batched.buffers, at_once.buffers) << c.name;
    }
}

} // namespace
