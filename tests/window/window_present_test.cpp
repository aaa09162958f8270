// The window's own scaling: where the picture lies in the window, which source
// pixels each output pixel shows, and how the pointer maps back to the driver.
#include "hosts/window_present.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Scales pictures into windows of many shapes and compares the output with simpler calculations of
// the same result. The usual path is to plan for a window size and mode, allocate a buffer from
// the planned area, scale into it and look at the pixels. Whole multiples are compared with plain
// repetition, other sizes with a reference in doubles, and indexed pictures with the direct
// scaling of their colours. Placing the area and mapping the pointer are checked from tables of
// numbers. These two constants are the size of the common test picture.
constexpr int W = 320, H = 200;

// The channels vary by different rules, so that a misplaced sample shows in at least one of them.
// Moving 3 columns right and 7 rows up leaves red as it was, for example, but changes blue by 76
// or 77.
std::vector<uint32_t> test_picture() {
    std::vector<uint32_t> p(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            p[static_cast<size_t>(y * W + x)] = 0xFF000000u |
                                                static_cast<uint32_t>((x * 7 + y * 3) & 255) << 16 |
                                                static_cast<uint32_t>((x * x + y) & 255) << 8 |
                                                static_cast<uint32_t>((y * 11 + (x >> 2)) & 255);
    return p;
}

std::vector<uint32_t> scaled(ScalePlan& plan, const std::vector<uint32_t>& picture, int w, int h,
                             Scaling scaling) {
    // The plan has to come first: the buffer's size is known only from its area. The rows are then
    // packed without a gap, which lets callers index by row times area width.
    plan_scale(plan, w, h, scaling);
    std::vector<uint32_t> out(static_cast<size_t>(plan.area.w) * static_cast<size_t>(plan.area.h),
                              0);
    scale_picture(plan, picture.data(), out.data(), plan.area.w);
    return out;
}

// k is 0 for red, 1 for green and 2 for blue; alpha is not reached by these.
int channel(uint32_t c, int k) {
    return static_cast<int>((c >> (16 - 8 * k)) & 255);
}

// Linear scaling of one axis in doubles, after repeating each pixel `multiple` times:
// output pixel o samples at its centre, neighbours weighted by distance.
struct Sample {
    // Source pixels on either side of the sample, with f the weight of b and 1 - f that of a.
    int a, b;
    double f;
};
// For 200 rows repeated 4 times and brought down to 720, output row 3 lies at 3.5 * 800 / 720 -
// 0.5 = 3.39. That falls between repeated rows 3 and 4, so a is 0, b is 1 and f is 0.39. Row 0
// lies at 0.06, between two copies of source row 0, and shows it unmixed.
Sample reference_sample(int source, int output, int multiple, int o) {
    const int big = source * multiple;
    double c = (o + 0.5) * big / output - 0.5;
    // When the output is larger than the repeated source, the first centres fall before pixel 0
    // and take the edge pixel alone.
    if (c < 0)
        c = 0;
    int i0 = static_cast<int>(std::floor(c));
    double f = c - i0;
    if (i0 >= big - 1) {
        i0 = big - 1;
        f = 0;
    }
    return {i0 / multiple, std::min(i0 + 1, big - 1) / multiple, f};
}

// The two-step scale of the whole picture, every channel within 1 of ours.
void expect_near_reference(int w, int h, Scaling scaling) {
    const std::vector<uint32_t> picture = test_picture();
    ScalePlan plan;
    const std::vector<uint32_t> out = scaled(plan, picture, w, h, scaling);
    const int aw = plan.area.w, ah = plan.area.h;
    // The multiple is the area over the source, rounded up, so the second step only shrinks or
    // keeps the size: 960 x 720 gives 3 and 4. Smooth scaling skips the repetition, hence 1.
    const int kx = scaling == SCALING_SMOOTH ? 1 : (aw + W - 1) / W;
    const int ky = scaling == SCALING_SMOOTH ? 1 : (ah + H - 1) / H;
    int worst = 0;
    for (int r = 0; r < ah; ++r) {
        const Sample sy = reference_sample(H, ah, ky, r);
        for (int x = 0; x < aw; ++x) {
            const Sample sx = reference_sample(W, aw, kx, x);
            for (int k = 0; k < 3; ++k) {
                auto at = [&](int px, int py) {
                    return channel(picture[static_cast<size_t>(py * W + px)], k);
                };
                const double top = at(sx.a, sy.a) * (1 - sx.f) + at(sx.b, sy.a) * sx.f;
                const double bottom = at(sx.a, sy.b) * (1 - sx.f) + at(sx.b, sy.b) * sx.f;
                const double want = top * (1 - sy.f) + bottom * sy.f;
                const int got = channel(out[static_cast<size_t>(r * aw + x)], k);
                // The difference is rounded before it is compared, so a limit of 1 lets through
                // anything below 1.5.
                worst = std::max(worst, static_cast<int>(std::lround(std::fabs(got - want))));
            }
        }
    }
    EXPECT_LE(worst, 1) << w << "x" << h << " scaling " << scaling;
}

// The area is centred, with an odd border rounded down: 300 x 1000 leaves 775 spare rows and
// starts at 387. In the pixel mode height can limit the width: at 1920 x 1080 six columns per
// pixel would fit, but six rows each need 1200, so both stay at 5.
TEST(WindowPresent, PictureAreaKeepsTheMonitorShape) {
    struct Case {
        int w, h;
        Scaling scaling;
        int x, y, aw, ah;
    } cases[] = {
        {960, 720, SCALING_SHARP, 0, 0, 960, 720},
        {1920, 1080, SCALING_SHARP, 240, 0, 1440, 1080},
        {1200, 300, SCALING_SMOOTH, 400, 0, 400, 300},
        {300, 1000, SCALING_SHARP, 0, 387, 300, 225},
        // Whole multiples: pixels kx wide and about 1.2 kx tall, never less tall than wide.
        {1280, 1024, SCALING_PIXEL, 0, 12, 1280, 1000},
        {960, 720, SCALING_PIXEL, 0, 60, 960, 600},
        {1920, 1080, SCALING_PIXEL, 160, 40, 1600, 1000},
        {1600, 1200, SCALING_PIXEL, 0, 0, 1600, 1200},
        // Smaller than one multiple: the 4:3 shape as in the other scalings.
        {300, 150, SCALING_PIXEL, 50, 0, 200, 150},
        {0, 0, SCALING_SHARP, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const ScreenRect r = picture_area(c.w, c.h, c.scaling);
        EXPECT_EQ((std::vector<int>{r.x, r.y, r.w, r.h}), (std::vector<int>{c.x, c.y, c.aw, c.ah}))
            << c.w << "x" << c.h << " scaling " << c.scaling;
    }
}

TEST(WindowPresent, WholeMultiplesRepeatEachPixel) {
    const std::vector<uint32_t> picture = test_picture();
    // One plan serves both sizes, so planning again must fully replace the earlier layout.
    ScalePlan plan;
    // Sharp at 1600 x 1200 is 5 x 6 exactly; pixel at 1280 x 1024 is 4 x 5.
    for (const auto& [w, h, scaling, kx, ky] : {std::tuple{1600, 1200, SCALING_SHARP, 5, 6},
                                                std::tuple{1280, 1024, SCALING_PIXEL, 4, 5}}) {
        const std::vector<uint32_t> out = scaled(plan, picture, w, h, scaling);
        // The size is asserted before the loop because a larger area would send r / ky and x / kx
        // past the picture's end.
        ASSERT_EQ(plan.area.w, W * kx);
        ASSERT_EQ(plan.area.h, H * ky);
        int wrong = 0;
        for (int r = 0; r < plan.area.h; ++r)
            for (int x = 0; x < plan.area.w; ++x)
                wrong += out[static_cast<size_t>(r) * static_cast<size_t>(plan.area.w) +
                             static_cast<size_t>(x)] !=
                         picture[static_cast<size_t>((r / ky) * W + x / kx)];
        EXPECT_EQ(wrong, 0) << w << "x" << h;
    }
}

TEST(WindowPresent, SharpAndSmoothFollowTheTwoStepScale) {
    expect_near_reference(960, 720, SCALING_SHARP);   // 3 across, 800 rows down to 720
    expect_near_reference(1920, 1080, SCALING_SHARP); // 1440 x 1080: 5 x 6, both down
    expect_near_reference(1000, 750, SCALING_SHARP);
    expect_near_reference(640, 480, SCALING_SMOOTH);
    expect_near_reference(200, 150, SCALING_SHARP); // smaller than the picture
}

TEST(WindowPresent, OnlyTheAreaIsWrittenAndFlatStaysFlat) {
    // Blending equal colours must return that very colour, so weights that do not add up to a
    // whole show here at once.
    const std::vector<uint32_t> flat(W * H, 0xFF336699u);
    for (Scaling scaling : {SCALING_SHARP, SCALING_PIXEL, SCALING_SMOOTH}) {
        ScalePlan plan;
        plan_scale(plan, 1000, 700, scaling);
        // Seven spare columns per row and one spare row hold a marker value; a write beyond the
        // area or a wrongly used pitch disturbs it.
        const int pitch = plan.area.w + 7;
        std::vector<uint32_t> out(static_cast<size_t>(pitch) * static_cast<size_t>(plan.area.h + 1),
                                  0x12345678u);
        scale_picture(plan, flat.data(), out.data(), pitch);
        int inside_wrong = 0, outside_touched = 0;
        for (int r = 0; r <= plan.area.h; ++r)
            for (int x = 0; x < pitch; ++x) {
                const uint32_t v = out[static_cast<size_t>(r * pitch + x)];
                if (r < plan.area.h && x < plan.area.w)
                    inside_wrong += v != 0xFF336699u;
                else
                    outside_touched += v != 0x12345678u;
            }
        EXPECT_EQ(inside_wrong, 0) << "scaling " << scaling;
        EXPECT_EQ(outside_touched, 0) << "scaling " << scaling;
    }
}

TEST(WindowPresent, TinyOutputsDoNotBreak) {
    const std::vector<uint32_t> picture = test_picture();
    for (const auto& [w, h] :
         {std::pair{1, 1}, std::pair{2, 1}, std::pair{1, 300}, std::pair{3, 2}})
        for (Scaling scaling : {SCALING_SHARP, SCALING_PIXEL, SCALING_SMOOTH}) {
            ScalePlan plan;
            // No pixels are compared here: the call has to get through such sizes, and the area
            // must stay inside the window.
            std::vector<uint32_t> out = scaled(plan, picture, w, h, scaling);
            EXPECT_LE(plan.area.w, w);
            EXPECT_LE(plan.area.h, h);
        }
}

TEST(WindowPresent, PointerMapsToTheDriverRangeOverThePicture) {
    struct Case {
        ScreenRect area;
        int x, y, dx, dy;
    } cases[] = {
        // The default window: 3 window pixels per driver column pair, 3.6 per row.
        {{0, 0, 960, 720}, 0, 0, 0, 0},
        {{0, 0, 960, 720}, 480, 360, 320, 100},
        {{0, 0, 960, 720}, 959, 719, 639, 199},
        {{0, 0, 960, 720}, 5000, -40, 639, 0}, // clamped at the edges
        // Fullscreen on 1920 x 1080: the borders count as the picture's edges.
        {{240, 0, 1440, 1080}, 100, 540, 0, 100},
        {{240, 0, 1440, 1080}, 960, 540, 320, 100},
        {{240, 0, 1440, 1080}, 1800, 1079, 639, 199},
    };
    for (const Case& c : cases) {
        // -1 is outside the driver's range, so an output left unwritten fails the comparison.
        int dx = -1, dy = -1;
        pointer_to_driver(c.area, c.x, c.y, dx, dy);
        EXPECT_EQ((std::pair{dx, dy}), (std::pair{c.dx, c.dy})) << c.x << "," << c.y;
    }
}

} // namespace

// A picture of palette indices scales as the picture of its colours would, and a plan
// that has scaled one picture scales the next afresh.
TEST(WindowPresent, IndexedPicturesScaleAsTheirColours) {
    std::vector<uint32_t> colours(256);
    // The product wraps at 32 bits and its upper 24 become the colour, so neighbouring indices
    // look unlike: 1 gives 9E3779 and 2 gives 3C6EF3. Blending indices instead of colours would
    // therefore be plain to see.
    for (uint32_t i = 0; i < 256; ++i)
        colours[i] = 0xFF000000u | (i * 2654435761u >> 8);
    struct Case {
        int out_w, out_h, source_w, source_h;
        Scaling scaling;
    } cases[] = {{960, 720, 1440, 1080, SCALING_SMOOTH}, // the high-resolution view, down
                 {1920, 1080, 320, 200, SCALING_SHARP},
                 {700, 500, 700, 500, SCALING_SMOOTH}}; // already the area's size
    for (const Case& c : cases) {
        ScalePlan indexed_plan, direct_plan;
        // Planned once, outside the picture loop, so that the second picture meets whatever the
        // first left in the plan.
        plan_scale(indexed_plan, c.out_w, c.out_h, c.scaling, c.source_w, c.source_h, true);
        for (int picture = 0; picture < 2; ++picture) {
            const size_t n = static_cast<size_t>(c.source_w) * static_cast<size_t>(c.source_h);
            std::vector<uint8_t> indices(n);
            std::vector<uint32_t> rgb(n);
            for (size_t i = 0; i < n; ++i) {
                // Adding 101 for the second picture changes the index at every position, so any
                // row kept from the first would differ.
                indices[i] = static_cast<uint8_t>((i * 37 + i / 999 + picture * 101) & 255);
                rgb[i] = colours[indices[i]];
            }
            plan_scale(direct_plan, c.out_w, c.out_h, c.scaling, c.source_w, c.source_h, true);
            const size_t out_size =
                static_cast<size_t>(indexed_plan.area.w) * static_cast<size_t>(indexed_plan.area.h);
            std::vector<uint32_t> got(out_size), want(out_size);
            scale_indexed_picture(indexed_plan, indices.data(), colours.data(), got.data(),
                                  indexed_plan.area.w);
            scale_picture(direct_plan, rgb.data(), want.data(), direct_plan.area.w);
            EXPECT_EQ(got, want) << c.out_w << "x" << c.out_h << " from " << c.source_w << "x"
                                 << c.source_h << ", picture " << picture;
        }
    }
}
