// The filler's vector and portable ways of sorting strips must paint the same bytes.
#include "display/planar_screen.h"
#include "platform/platform.h"
#include "support/test_support.h"
#include "views/angle_table.h"
#include "views/column_filler.h"
#include "views/pilot_view.h"
#include "views/view_state.h"
#include "world/world_maps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The back page is filled with this before painting, so rows outside a strip can be checked as
// well as those inside.
constexpr uint8_t UNTOUCHED = 7;

// Turns the vector path off for one scope.
struct PortableFiller {
    // The destructor switches the vector path on and does not restore an earlier setting, so these
    // scopes must not be nested.
    PortableFiller() { set_column_filler_vector_path(false); }
    ~PortableFiller() { set_column_filler_vector_path(true); }
};

// Neighbouring pixels lie in different planes: the low two bits of x choose the plane and x / 4
// the byte, with 80 bytes to a row. Pixel (5, 2) is in plane 1 at byte 161 of the page.
uint8_t back_pixel(int x, int y) {
    return video_planes.plane[x & 3][screen_pages.back_page + y * 80 + (x >> 2)];
}

// Mostly the short strips of real frames, some tall ones, and rows far out of range.
int32_t random_row(bool previous) {
    // Of the 20 picks, one gives a wild row, three give any row from 0 to 200, and sixteen give a
    // short strip.
    const int pick = std::rand() % 20;
    if (pick == 0) {
        const int32_t wild[] = {INT32_MIN, -1000, -5, -1, 201, 250, INT32_MAX};
        return wild[std::rand() % 7];
    }
    if (pick < 4)
        return std::rand() % 201;
    // The current row falls in 97 to 108 against a previous row of 100, so strips are up to 8 rows
    // high and some are empty.
    return previous ? 100 : 100 + std::rand() % 12 - 3;
}

// Every strip against its formula, through both paths; a previous row below 0 is
// painted from row 0.
void check_random_buffers(bool vector_path) {
    // Fixed seeds make a failing round repeatable with the same C library. The paths get different
    // buffers, since each is judged by the formula and not by the other.
    std::srand(vector_path ? 99 : 98);
    for (int round = 0; round < 60; ++round) {
        fresh_program();
        set_planar_mode();
        clear_back_page(UNTOUCHED);
        if (!vector_path)
            set_column_filler_vector_path(false);
        std::vector<ColumnEntry> prev(320), cur(320);
        for (int x = 0; x < 320; ++x) {
            // The local copies are needed for the expected values, because fill_column_spans
            // changes both buffers in view.
            prev[x] = {random_row(true), static_cast<uint8_t>(std::rand() & 255)};
            cur[x] = {random_row(false), static_cast<uint8_t>(std::rand() & 255)};
            view.prev_columns[x] = prev[x];
            view.columns[x] = cur[x];
        }
        fill_column_spans();
        // Switched back before the assertions: a failing ASSERT returns from this function at once
        // and would leave the portable path set for later tests.
        set_column_filler_vector_path(true);
        for (int x = 0; x < 320; ++x) {
            // Only the lower end of the previous row is clamped. One at or past the current row
            // simply makes an empty strip.
            const int64_t y0 = prev[x].y < 0 ? 0 : prev[x].y;
            const int32_t y1 = cur[x].y < 0 ? 0 : (cur[x].y > 200 ? 200 : cur[x].y);
            const int d = cur[x].colour - prev[x].colour;
            for (int y = 0; y < 200; ++y) {
                int expected = UNTOUCHED;
                // The strip includes y0 but not y1, so an empty one never reaches the division and
                // h is at least 1.
                if (y >= y0 && y < y1) {
                    const int64_t r = y - y0, h = y1 - y0;
                    // The colour step is cut to a whole number before the sign is applied. From
                    // colour 10 to 5 over 4 rows the strip is 10, 9, 8, 7: it starts at the
                    // previous colour and stops short of the current one.
                    expected = (prev[x].colour + (d < 0 ? -1 : 1) * (r * std::abs(d) / h)) & 255;
                }
                ASSERT_EQ(back_pixel(x, y), expected)
                    << (vector_path ? "vector" : "portable") << " round " << round << " column "
                    << x << " row " << y << " from " << prev[x].y << " to " << cur[x].y;
            }
            // The filler also leaves the clamped row in the current buffer and copies row and
            // colour to the previous one, where the next strip of that column begins.
            ASSERT_EQ(view.columns[x].y, y1);
            ASSERT_EQ(view.prev_columns[x].y, y1);
            ASSERT_EQ(view.prev_columns[x].colour, cur[x].colour);
        }
    }
}

} // namespace

// A fatal failure leaves only the helper, so the portable path is still checked when the vector
// path fails.
TEST(FillerSpeedPaths, BothPathsPaintEveryStripByItsFormula) {
    check_random_buffers(true);
    check_random_buffers(false);
}

TEST(FillerSpeedPaths, WholePilotFramesAgreeAcrossPaths) {
    fresh_program();
    set_planar_mode();
    for (int x = 0; x < 512; ++x)
        for (int y = 0; y < 512; ++y) {
            // The sum is at most 96 + 12 = 108, so it fits a byte.
            altitude_map[x * 512 + y] = static_cast<uint8_t>((x * 7 + y * 3) % 97 + (x ^ y) % 13);
            // Shades run from 1 to 255 and never 0, which lets the count of nonzero bytes below
            // stand for terrain.
            shading_map[x * 512 + y] = static_cast<uint8_t>(1 + (x * 5 + y) % 255);
        }
    for (int32_t heading : {0, 700, 1500, 2999}) {
        for (int32_t field : {64, 256}) {
            std::vector<uint8_t> pages[2];
            for (int pass = 0; pass < 2; ++pass) {
                // Both buffers are cleared for each pass; otherwise the second pass would start
                // from the columns the first one left.
                for (ColumnEntry& c : view.columns)
                    c = {0, 0};
                for (ColumnEntry& c : view.prev_columns)
                    c = {0, 0};
                view.cam_x = 100000 + heading;
                view.cam_y = 400000;
                view.cam_z = 128 * 60 + 2000;
                view.heading = heading;
                // The sine and cosine are stored apart from the heading, so they have to be
                // renewed whenever it changes.
                angle_sin_cos(heading, &view.cosine, &view.sine);
                view.field_size = field;
                set_field_size_half();
                if (pass == 1) {
                    // The object lives only to the end of this block, so the vector path is on
                    // again right after the frame.
                    PortableFiller portable;
                    render_pilot_view();
                } else {
                    render_pilot_view();
                }
                for (int p = 0; p < 4; ++p)
                    pages[pass].insert(pages[pass].end(),
                                       video_planes.plane[p] + screen_pages.back_page,
                                       video_planes.plane[p] + screen_pages.back_page + PAGE_BYTES);
            }
            // Two blank pages would also be equal, which is why the nonzero bytes are counted as
            // well.
            EXPECT_EQ(pages[0], pages[1]) << "heading " << heading << " field " << field;
            // The frame shows terrain, not only sky.
            EXPECT_GT(std::count_if(pages[0].begin(), pages[0].end(), [](uint8_t b) { return b; }),
                      20000);
        }
    }
}

// The march's vector projection and span writing against the plain loops: the same
// page and the same column buffers, at every sector and field size, from a first frame
// and from a later one.
TEST(PilotSpeedPaths, VectorSpansMatchThePlainLoop) {
    fresh_program();
    set_planar_mode();
    for (int x = 0; x < 512; ++x)
        for (int y = 0; y < 512; ++y) {
            altitude_map[x * 512 + y] = static_cast<uint8_t>((x * 3 + y * 11) % 151 + (x & y) % 17);
            shading_map[x * 512 + y] = static_cast<uint8_t>(1 + (x * 9 + y * 2) % 255);
        }
    for (int32_t heading : {0, 333, 900, 1777, 2400, 3300}) {
        for (int32_t field : {64, 128, 256}) {
            std::vector<uint8_t> pages[2];
            std::vector<int32_t> rows[2];
            for (int pass = 0; pass < 2; ++pass) {
                // Pass 0 uses the vector path and pass 1 the plain loop. The setting is global and
                // outlasts the pass.
                set_pilot_span_vector_path(pass == 0);
                for (ColumnEntry& c : view.columns)
                    c = {0, 0};
                for (ColumnEntry& c : view.prev_columns)
                    c = {0, 0};
                view.cam_x = 300000 + heading * 7;
                view.cam_y = 200000;
                // The height varies with the heading: 11520 for heading 0, 12420 for 333 and 12120
                // for 1777.
                view.cam_z = 128 * 90 + 300 * (heading % 5);
                view.heading = heading;
                angle_sin_cos(heading, &view.cosine, &view.sine);
                view.field_size = field;
                set_field_size_half();
                // The buffers are not cleared between the two frames, so the second starts from
                // the columns the first left behind.
                for (int frame = 0; frame < 2; ++frame) {
                    render_pilot_view();
                    for (int p = 0; p < 4; ++p)
                        pages[pass].insert(
                            pages[pass].end(), video_planes.plane[p] + screen_pages.back_page,
                            video_planes.plane[p] + screen_pages.back_page + PAGE_BYTES);
                    // Equal pages do not prove equal buffers, and a difference here could show
                    // only in a later frame, so rows and colours are compared too.
                    for (const ColumnEntry& c : view.prev_columns) {
                        rows[pass].push_back(c.y);
                        rows[pass].push_back(c.colour);
                    }
                }
            }
            // Only non-fatal checks are used in this test, so this line is reached and later tests
            // get the vector path back.
            set_pilot_span_vector_path(true);
            EXPECT_EQ(pages[0], pages[1]) << "heading " << heading << " field " << field;
            EXPECT_EQ(rows[0], rows[1]) << "heading " << heading << " field " << field;
            // The page data holds both frames here, so the count is taken over the two together.
            EXPECT_GT(std::count_if(pages[0].begin(), pages[0].end(), [](uint8_t b) { return b; }),
                      20000);
        }
    }
}
