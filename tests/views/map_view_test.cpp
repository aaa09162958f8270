// The map view: which cell every pixel shows, and the heading arrow.
#include "display/planar_screen.h"
#include "machine/platform.h"
#include "support/test_support.h"
#include "views/map_view.h"
#include "views/view_state.h"
#include "world/world_maps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Every cell a different-looking colour, never the overlay's 255.
uint8_t cell_colour(int x, int y) {
    // The result runs from 1 to 250, so 255 on a drawn map can come only from the overlay. One
    // cell along x moves the colour by 31 and one along y by 7, so a picture shifted by a single
    // cell mismatches.
    return static_cast<uint8_t>(1 + (x * 31 + y * 7) % 250);
}

void fill_shading_map() {
    for (int x = 0; x < MAP_SIZE; ++x)
        for (int y = 0; y < MAP_SIZE; ++y)
            shading_map[x * MAP_SIZE + y] = cell_colour(x, y);
}

struct HeadingCase {
    int32_t sine, cosine;
    // Expected page pixels in the order of HEADING_ARROW, for an arrow turning about pixel (160,
    // 100); at sine 0 the tip, vertex 3, stands ten rows above it.
    ScreenPoint vertex[7];
};

// Headings 0, 900, 1800, 2700, 450, 1 and 3599 with their 16.16 sines and cosines.
const HeadingCase HEADINGS[] = {
    {0, 65536, {{158, 102}, {158, 95}, {155, 95}, {160, 90}, {165, 95}, {162, 95}, {162, 102}}},
    {65536, 0, {{158, 98}, {165, 98}, {165, 95}, {170, 100}, {165, 105}, {165, 102}, {158, 102}}},
    {0, -65536, {{162, 98}, {162, 105}, {165, 105}, {160, 110}, {155, 105}, {158, 105}, {158, 98}}},
    {-65536, 0, {{162, 102}, {155, 102}, {155, 105}, {150, 100}, {155, 95}, {155, 98}, {162, 98}}},
    {46341,
     46341,
     {{157, 100}, {162, 95}, {160, 92}, {167, 92}, {167, 100}, {164, 97}, {160, 102}}},
    {114, 65536, {{157, 101}, {158, 94}, {155, 94}, {160, 90}, {165, 95}, {162, 95}, {161, 102}}},
    {-114, 65536, {{158, 102}, {157, 95}, {154, 95}, {159, 90}, {164, 94}, {161, 94}, {162, 101}}},
};

// Distance test of a pixel from the segment p..q, in doubled units to stay integral.
bool near_segment(int x, int y, ScreenPoint p, ScreenPoint q) {
    // The box, one pixel wider than the segment on each side, rejects pixels near the endless line
    // through p and q but beyond its ends, which the distance test alone would accept.
    const int minx = std::min(p.x, q.x) - 1, maxx = std::max(p.x, q.x) + 1;
    const int miny = std::min(p.y, q.y) - 1, maxy = std::max(p.y, q.y) + 1;
    if (x < minx || x > maxx || y < miny || y > maxy)
        return false;
    const long dx = q.x - p.x, dy = q.y - p.y;
    // The cross product is the distance from the line times the segment's length, so comparing
    // squares needs no root. For p (158, 102), q (158, 95) and pixel (159, 98) it is 7, and 49 <=
    // 49 passes. Where both ends coincide it is zero for every pixel, hence the exact match.
    const long cross = dx * (y - p.y) - dy * (x - p.x);
    const long len2 = dx * dx + dy * dy;
    return len2 == 0 ? (x == p.x && y == p.y) : cross * cross <= len2; // within one pixel
}

} // namespace

TEST(MapView, ArrowVerticesForTelltaleHeadings) {
    // The headings one step either side of 0 pin the rounding: vertex 0 is (158, 102) at sines 0
    // and -114 but (157, 101) at 114.
    for (const HeadingCase& h : HEADINGS) {
        for (int k = 0; k < 7; ++k) {
            const ScreenPoint p = arrow_vertex_on_screen(HEADING_ARROW[k], h.sine, h.cosine);
            EXPECT_EQ(p.x, h.vertex[k].x) << "sine " << h.sine << " vertex " << k;
            EXPECT_EQ(p.y, h.vertex[k].y) << "sine " << h.sine << " vertex " << k;
        }
    }
}

TEST(MapView, EveryPixelShowsItsCellAroundTheCamera) {
    struct Case {
        int32_t cam_x, cam_y;
        int cell_x, cell_y; // the camera's cell
    };
    // A cell is 2048 units wide, so 2047 is still in cell 0, 8197 in cell 4 and 1048575 in cell
    // 511; the expected cells are written out, not computed.
    const Case cases[] = {{0, 0, 0, 0},
                          {2047, 2047, 0, 0},
                          {8192 + 5, 1048575, 4, 511},
                          {300 << 11, 200 << 11, 300, 200}};
    fresh_program();
    fill_shading_map();
    set_planar_mode();
    for (const Case& c : cases) {
        flip_pages(); // both pages take a turn as the back page
        view.cam_x = c.cam_x;
        view.cam_y = c.cam_y;
        view.sine = 0;
        view.cosine = 65536;
        render_map_view();
        int wrong = 0;
        for (int sy = 0; sy < 200; ++sy) {
            for (int sx = 0; sx < 320; ++sx) {
                const uint8_t got = back_page_pixel(sx, sy);
                // The camera's cell belongs at pixel (160, 100). The mask wraps a negative cell to
                // the far side of the map: 0 - 160 gives 352.
                const uint8_t want =
                    cell_colour((c.cell_x - 160 + sx) & 511, (c.cell_y - 100 + sy) & 511);
                // The arrow at the centre covers some cells in the overlay colour.
                const bool arrow =
                    got == 255 && std::abs(sx - 160) <= 10 && std::abs(sy - 100) <= 10;
                // No cell is coloured 255, so only overlay pixels can be exempted; one farther
                // than ten pixels from the centre still counts as wrong.
                if (got != want && !arrow)
                    ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << "camera cell " << c.cell_x << "," << c.cell_y;
    }
    // The wrap in numbers: the camera in cell (0, 0) shows (352, 412) at the top left.
    view.cam_x = view.cam_y = 0;
    render_map_view();
    EXPECT_EQ(back_page_pixel(0, 0), cell_colour(352, 412));
    EXPECT_EQ(back_page_pixel(319, 199), cell_colour(159, 99));
}

TEST(MapView, DrawsTheArrowAndOnlyTheArrowInTheOverlayColour) {
    fresh_program();
    fill_shading_map();
    for (const HeadingCase& h : HEADINGS) {
        set_planar_mode();
        view.cam_x = view.cam_y = 77 << 11;
        view.sine = h.sine;
        view.cosine = h.cosine;
        render_map_view();
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(back_page_pixel(h.vertex[k].x, h.vertex[k].y), 255)
                << "sine " << h.sine << " vertex " << k;
        int lit = 0;
        for (int sy = 0; sy < 200; ++sy) {
            for (int sx = 0; sx < 320; ++sx) {
                if (back_page_pixel(sx, sy) != 255)
                    continue;
                ++lit;
                // The modulo below closes the outline, joining vertex 6 back to vertex 0.
                bool on_edge = false;
                for (int k = 0; k < 7; ++k)
                    on_edge |= near_segment(sx, sy, h.vertex[k], h.vertex[(k + 1) % 7]);
                EXPECT_TRUE(on_edge) << "stray pixel " << sx << "," << sy << " sine " << h.sine;
            }
        }
        // The seven vertices alone would pass both checks above, so a minimum makes sure the edges
        // between them are drawn too. At sine 0 the outline takes 34 one-pixel steps.
        EXPECT_GE(lit, 25) << "sine " << h.sine;
    }
}

TEST(MapView, DrawsOnlyIntoTheBackPageAndKeepsTheColumnBuffers) {
    fresh_program();
    fill_shading_map();
    set_planar_mode();
    for (int p = 0; p < 4; ++p)
        for (uint32_t o = 0; o < 16000; ++o)
            video_planes.plane[p][screen_pages.front_page + o] = 77;
    // The rows differ from column to column and some lie off the screen (-50 at column 0, 907 at
    // 319), so an entry that is reset, clamped or shifted shows up.
    for (int i = 0; i < 320; ++i) {
        view.columns[i] = {i * 3 - 50, static_cast<uint8_t>(i)};
        view.prev_columns[i] = {200 - i, static_cast<uint8_t>(i + 1)};
    }
    view.cam_x = 123456;
    view.cam_y = 654321;
    view.cosine = 65536;
    render_map_view();
    int touched = 0;
    for (int p = 0; p < 4; ++p)
        for (uint32_t o = 0; o < 16000; ++o)
            touched += video_planes.plane[p][screen_pages.front_page + o] != 77;
    EXPECT_EQ(touched, 0);
    for (int i = 0; i < 320; ++i) {
        EXPECT_EQ(view.columns[i].y, i * 3 - 50);
        EXPECT_EQ(view.columns[i].colour, static_cast<uint8_t>(i));
        EXPECT_EQ(view.prev_columns[i].y, 200 - i);
        EXPECT_EQ(view.prev_columns[i].colour, static_cast<uint8_t>(i + 1));
    }
}
