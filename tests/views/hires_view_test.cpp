// The high-resolution view: at 320 x 200 with one sample per cell it is the pilot
// view, pixel for pixel and entry for entry; at other sizes its geometry scales.
#include "display/planar_screen.h"
#include "machine/console_capture.h"
#include "machine/hires_threads.h"
#include "machine/platform.h"
#include "palette/palette_set.h"
#include "shell/flight_state.h"
#include "support/test_support.h"
#include "support/view_worlds.h"
#include "views/angle_table.h"
#include "views/hires_compose.h"
#include "views/hires_view.h"
#include "views/pilot_view.h"
#include "views/view_state.h"
#include "world/genesis.h"
#include "world/world_maps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// One frame of both views from the same buffers; the page and both buffers compared.
::testing::AssertionResult same_frame(HiresView& hires) {
    render_pilot_view();
    render_hires_view(hires, camera_from_view());
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (hires_pixel(hires, x, y) != back_page_pixel(x, y))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << int(hires_pixel(hires, x, y))
                       << ", the pilot view has " << int(back_page_pixel(x, y));
    for (int x = 0; x < 320; ++x)
        if (hires.columns[x].y != view.columns[x].y ||
            hires.columns[x].colour != view.columns[x].colour ||
            hires.prev_columns[x].y != view.prev_columns[x].y ||
            hires.prev_columns[x].colour != view.prev_columns[x].colour)
            return ::testing::AssertionFailure() << "column buffers differ at " << x;
    return ::testing::AssertionSuccess();
}

void start_buffers(HiresView& hires) {
    for (int x = 0; x < 320; ++x) {
        view.columns[x] = view.prev_columns[x] = {0, 0};
        hires.columns[x] = hires.prev_columns[x] = {0, 0};
    }
}

class HiresBaseCase : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        fresh_program();
        set_planar_mode();
        hires_threads_start(GetParam());
        ASSERT_TRUE(hires_view_setup(hires, 320, 200, 1));
    }
    void TearDown() override { hires_threads_start(1); }
    HiresView hires;
};

// The cases that hold the pilot view to its literal march: every field size, sector
// bounds and odd headings, places whose march crosses the map's edges, the ground's
// clearance and the ceiling; the very first frame and one after it.
TEST_P(HiresBaseCase, EqualsThePilotViewEverywhere) {
    for (uint32_t seed : {2024u, 5u}) {
        make_test_world(seed);
        for (const SweepCamera& camera : camera_sweep()) {
            place_sweep_camera(camera);
            start_buffers(hires);
            for (const char* which : {"first", "later"})
                ASSERT_TRUE(same_frame(hires))
                    << which << " frame, seed " << seed << " " << describe(camera);
        }
    }
}

// Altitudes far outside the flight band and depths beyond the key's cycle.
TEST_P(HiresBaseCase, EqualsThePilotViewFarOutsideTheFlightBand) {
    make_test_world(9);
    const int32_t altitudes[] = {INT32_MAX, INT32_MIN, 7999999, -8000000, -100000, 0, 40832};
    for (int32_t z : altitudes)
        for (int32_t heading : {0, 449, 1000, 2250})
            for (int32_t field : {64, 256, 320, 600}) {
                place_camera(123456, 654321, z, heading, field);
                for (int frame = 0; frame < 2; ++frame)
                    ASSERT_TRUE(same_frame(hires))
                        << "altitude " << z << " heading " << heading << " field " << field;
            }
}

// A flight through the frame loop's motion step over the world the program makes:
// turning, climbing, sinking and changing the field size.
TEST_P(HiresBaseCase, EqualsThePilotViewInFlightOverAGeneratedWorld) {
    std::string out, err;
    console_set_capture(&out, &err);
    world_seed_override = 4711;
    landscape_genesis();
    console_set_capture(nullptr, nullptr);
    start_test_flight();
    for (int frame = 0; frame < TEST_FLIGHT_FRAMES; ++frame) {
        test_flight_step(frame);
        ASSERT_TRUE(same_frame(hires)) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, HiresBaseCase, ::testing::Values(1, 4));

uint64_t picture_hash(const HiresView& v) {
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < v.height; ++y)
        for (int32_t x = 0; x < v.width; ++x)
            h = (h ^ hires_pixel(v, x, y)) * 1099511628211ull;
    for (const ColumnEntry& e : v.prev_columns)
        h = (h ^ static_cast<uint32_t>(e.y) ^ (uint64_t{e.colour} << 32)) * 1099511628211ull;
    return h;
}

// However the columns are shared out, the picture is the same.
TEST(HiresView, ThreadCountsDrawTheSamePicture) {
    fresh_program();
    make_test_world(77);
    const struct {
        int32_t w, h, r, heading, field;
    } cases[] = {{1440, 1080, 4, 300, 256}, {1000, 700, 3, 1700, 128}, {777, 333, 2, 2900, 64}};
    for (const auto& c : cases) {
        place_camera(300000, 700000, 30000, c.heading, c.field);
        uint64_t first = 0;
        for (int threads : {1, 2, 5, 8}) {
            hires_threads_start(threads);
            HiresView v;
            ASSERT_TRUE(hires_view_setup(v, c.w, c.h, c.r));
            render_hires_view(v, camera_from_view());
            render_hires_view(v, camera_from_view());
            const uint64_t h = picture_hash(v);
            if (threads == 1)
                first = h;
            EXPECT_EQ(h, first) << c.w << "x" << c.h << " R=" << c.r << " threads " << threads;
        }
    }
    hires_threads_start(1);
}

// The passes of a batch run in order, each task once: no task of a pass starts before
// every task of the passes before it has ended, across restarts of the pool.
struct PassTally {
    std::vector<std::atomic<int>> runs = std::vector<std::atomic<int>>(HIRES_MAX_PASSES * 64);
    std::atomic<int> ended[HIRES_MAX_PASSES] = {};
    int sizes[HIRES_MAX_PASSES] = {};
    std::atomic<int> early{0};
};
template <int P> void tally_pass(void* context, int i) {
    PassTally& t = *static_cast<PassTally*>(context);
    for (int before = 0; before < P; ++before)
        if (t.ended[before].load(std::memory_order_relaxed) != t.sizes[before])
            t.early.fetch_add(1, std::memory_order_relaxed);
    // Tasks of uneven lengths, so that the shares cut by their times are uneven too.
    std::atomic<int> spin{0};
    while (spin.fetch_add(1, std::memory_order_relaxed) < (i % 5 == 0 ? 3000 : 0)) {
    }
    t.runs[static_cast<size_t>(P * 64 + i)].fetch_add(1, std::memory_order_relaxed);
    t.ended[P].fetch_add(1, std::memory_order_relaxed);
}

TEST(HiresView, PassesRunInOrderAndEachTaskOnce) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> threads(1, 8), tasks(0, 64), count(1, HIRES_MAX_PASSES);
    void (*const kinds[HIRES_MAX_PASSES])(void*, int) = {tally_pass<0>, tally_pass<1>,
                                                         tally_pass<2>, tally_pass<3>};
    PassTally t;
    for (int round = 0; round < 3000; ++round) {
        if (round % 50 == 0)
            hires_threads_start(threads(random));
        const int n = count(random);
        HiresPass passes[HIRES_MAX_PASSES];
        for (int p = 0; p < n; ++p) {
            t.sizes[p] = tasks(random);
            t.ended[p].store(0);
            passes[p] = {t.sizes[p], kinds[p]};
        }
        // The same batch again: its shares are then cut by what its tasks took.
        for (int again = 0; again < 2; ++again) {
            for (int p = 0; p < n; ++p)
                t.ended[p].store(0);
            for (auto& r : t.runs)
                r.store(0, std::memory_order_relaxed);
            hires_threads_run_passes(passes, n, &t);
            ASSERT_EQ(t.early.load(), 0) << "round " << round;
            for (int p = 0; p < HIRES_MAX_PASSES; ++p)
                for (int i = 0; i < 64; ++i)
                    ASSERT_EQ(t.runs[static_cast<size_t>(p * 64 + i)].load(),
                              p < n && i < t.sizes[p] ? 1 : 0)
                        << "round " << round << " pass " << p << " task " << i;
        }
    }
    hires_threads_start(1);
}

// A frame staged (every sub-band's spans first, each pixel painted once) is the frame
// drawn band by band, run by run: pictures and buffers, at sizes, depths and cameras
// that take every kind of span and strip, tall pictures and near-plane samples too.
TEST(HiresView, StagedFramesAreTheDirectMarch) {
    fresh_program();
    const struct {
        int32_t w, h, r;
    } sizes[] = {{1440, 1080, 4}, {777, 333, 3}, {64, 4320, 1}, {1001, 1999, 2}, {320, 200, 8}};
    const int32_t cameras[][5] = {// x, y, z, heading, field
                                  {300000, 700000, 30000, 300, 256},
                                  {430 * 2048 + 77, 440 * 2048 + 1900, 12000, 1700, 192},
                                  {1048575, 5, 2000000, 2900, 64},
                                  {523001, 300777, -50000, 899, 1024},
                                  {123456, 654321, 7000, 2250, 128}};
    for (uint32_t seed : {77u, 5u}) {
        make_test_world(seed);
        for (const auto& s : sizes)
            for (const auto& c : cameras) {
                place_camera(c[0], c[1], c[2], c[3], c[4]);
                HiresView staged, direct;
                ASSERT_TRUE(hires_view_setup(staged, s.w, s.h, s.r));
                ASSERT_TRUE(hires_view_setup(direct, s.w, s.h, s.r));
                direct.stage_limit = 0;
                // The first frame blends from row 0; the second from the first's buffers.
                for (int frame = 0; frame < 2; ++frame) {
                    render_hires_view(staged, camera_from_view());
                    render_hires_view(direct, camera_from_view());
                    ASSERT_EQ(picture_hash(staged), picture_hash(direct))
                        << s.w << "x" << s.h << " R=" << s.r << " heading " << c[3] << " field "
                        << c[4] << " frame " << frame;
                }
            }
    }
}

// Over flat ground the picture at any size is sky above one horizon row and ground
// below it, with no sky left between bands or sub-cells; the horizon lies where the
// farthest band's corner projects with the scaled geometry.
TEST(HiresView, FlatGroundHasNoHolesAtAnySize) {
    fresh_program();
    std::memset(altitude_map, 50, sizeof altitude_map);
    std::memset(shading_map, 77, sizeof shading_map);
    place_camera(250 * 2048 + 1024, 250 * 2048 + 1024, 20000, 0, 128);
    const struct {
        int32_t w, h, r;
    } sizes[] = {{320, 200, 1}, {640, 400, 2}, {1440, 1080, 4}, {1000, 750, 3}, {321, 201, 5}};
    for (const auto& s : sizes) {
        HiresView v;
        ASSERT_TRUE(hires_view_setup(v, s.w, s.h, s.r));
        hires_view_after_frame(v, 77);
        render_hires_view(v, camera_from_view());
        // K = 20000 - 6400 at depth 64 * 2048 + 1024, as in the 320 x 200 view.
        const int64_t horizon =
            int64_t{13600} * s.r * s.r * 6 * s.h / (5 * s.r * 132096 * s.r) + s.h / 2;
        for (int32_t y = 0; y < s.h; ++y)
            for (int32_t x = 0; x < s.w; ++x)
                ASSERT_EQ(hires_pixel(v, x, y), y < horizon ? 0 : 77)
                    << s.w << "x" << s.h << " R=" << s.r << " at " << x << "," << y;
    }
}

// Widened, a picture wider than 4:3 is the 4:3 picture of its height with more
// columns at each side: the same pixels where the two overlap. Over twice as wide as
// high its bands are lengthened; where the 4:3 picture shows none of their ends (a
// heading near a sector's middle) it is still the 4:3 picture widened, elsewhere it
// shows the land the 4:3 one leaves out beyond the field's square.
TEST(HiresView, WidePicturesAreThe4By3PictureWidened) {
    fresh_program();
    make_test_world(31);
    const struct {
        int32_t w, h, r, heading;
    } cases[] = {{1920, 1080, 4, 100},  {1920, 1080, 4, 1200}, {1920, 1080, 4, 2000},
                 {1920, 1080, 4, 3300}, {700, 300, 2, 950},    {2560, 1080, 4, 100},
                 {2560, 1080, 4, 900},  {700, 300, 2, 2750}};
    for (const auto& c : cases) {
        place_camera(400000, 200000, 25000, c.heading, 256);
        const int32_t narrow = c.h * 4 / 3;
        ASSERT_EQ(narrow * 3, c.h * 4);
        HiresView wide, four_by_three;
        ASSERT_TRUE(hires_view_setup(wide, c.w, c.h, c.r));
        ASSERT_TRUE(hires_view_setup(four_by_three, narrow, c.h, c.r));
        render_hires_view(wide, camera_from_view());
        render_hires_view(four_by_three, camera_from_view());
        const int32_t offset = c.w / 2 - narrow / 2;
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < narrow; ++x)
                ASSERT_EQ(hires_pixel(wide, x + offset, y), hires_pixel(four_by_three, x, y))
                    << c.w << "x" << c.h << " heading " << c.heading << " at " << x << "," << y;
    }
}

// On a widened picture the instruments keep the size they have at 4:3: the readouts at
// the left edge, the sight in the middle, the map at the right edge, every pixel of each
// moved by the same amount, and no other pixel drawn.
TEST(HiresView, WideInstrumentsKeepTheirSizeAtTheirEdges) {
    std::vector<uint8_t> mask(OVERLAY_MASK_PIXELS, 0);
    for (int y = 160; y < 198; ++y)
        for (int x = 6; x < 60; x += 3)
            mask[static_cast<size_t>(y * 320 + x)] = 1; // readouts
    for (int x = 140; x <= 180; ++x)
        mask[100 * 320 + x] = 1; // sight
    for (int y = 2; y <= 66; ++y)
        mask[static_cast<size_t>(y * 320 + 317)] = mask[static_cast<size_t>(y * 320 + 253)] = 1;
    HiresView narrow, wide;
    ASSERT_TRUE(hires_view_setup(narrow, 1440, 1080, 1));
    ASSERT_TRUE(hires_view_setup(wide, 1920, 1080, 1));
    std::vector<uint8_t> four_by_three(1440 * 1080), widened(1920 * 1080);
    compose_pilot_picture(narrow, mask.data(), four_by_three.data());
    compose_pilot_picture(wide, mask.data(), widened.data());
    size_t drawn = 0;
    for (int32_t y = 0; y < 1080; ++y)
        for (int32_t x = 0; x < 1440; ++x) {
            const int32_t source = scaled_source_column(x, 1440);
            const int32_t shift = source < 140 ? 0 : (source < 181 ? 240 : 480);
            const bool overlay = four_by_three[static_cast<size_t>(y * 1440 + x)] == OVERLAY_COLOUR;
            drawn += overlay;
            ASSERT_EQ(widened[static_cast<size_t>(y * 1920 + x + shift)] == OVERLAY_COLOUR, overlay)
                << x << "," << y;
        }
    ASSERT_GT(drawn, 0u);
    EXPECT_EQ(static_cast<size_t>(std::count(widened.begin(), widened.end(), OVERLAY_COLOUR)),
              drawn);
}

// The 4:3 frame whose scale a picture takes, for each shape.
TEST(HiresView, FrameOfEachShape) {
    const struct {
        int32_t w, h;
        HiresAspect aspect;
        HiresFrame frame;
    } cases[] = {
        {1440, 1080, HIRES_ASPECT_WIDE, {0, 0, 1440, 1080}}, // 4:3
        {960, 600, HIRES_ASPECT_WIDE, {0, 0, 960, 600}},     // the screen's 8:5
        {1920, 1080, HIRES_ASPECT_WIDE, {240, 0, 1440, 1080}},
        {1366, 768, HIRES_ASPECT_WIDE, {171, 0, 1024, 768}},
        {1280, 1024, HIRES_ASPECT_WIDE, {0, 32, 1280, 960}},
        {1920, 1080, HIRES_ASPECT_STRETCH, {0, 0, 1920, 1080}},
    };
    for (const auto& c : cases) {
        const HiresFrame f = hires_frame(c.w, c.h, c.aspect);
        EXPECT_TRUE(f.x == c.frame.x && f.y == c.frame.y && f.width == c.frame.width &&
                    f.height == c.frame.height)
            << c.w << "x" << c.h << ": " << f.x << "," << f.y << " " << f.width << "x" << f.height;
    }
}

TEST(HiresView, SizesAndDefaultDetail) {
    HiresView v;
    EXPECT_FALSE(hires_view_setup(v, 63, 200, 1));
    EXPECT_FALSE(hires_view_setup(v, 320, 200, 0));
    EXPECT_FALSE(hires_view_setup(v, 320, 200, HIRES_MAX_DETAIL + 1));
    EXPECT_FALSE(hires_view_setup(v, HIRES_MAX_WIDTH + 1, 200, 1));
    EXPECT_EQ(v.width, 0);
    EXPECT_TRUE(hires_view_setup(v, 320, 200, 1));
    const int32_t widths[][2] = {{320, 1},  {479, 1}, {480, 2}, {1440, 4},
                                 {1280, 4}, {960, 3}, {64, 1},  {7680, 4}};
    for (const auto& w : widths)
        EXPECT_EQ(hires_default_detail(w[0]), w[1]) << w[0];
}

} // namespace
