// The planar screen: mode switches, pages, flips and the displayed picture.
#include "display/planar_screen.h"
#include "machine/platform.h"
#include "shell/flight_state.h"
#include "shell/program.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <vector>

TEST(PlanarScreen, SwitchFromTextModeAndAgainFromGraphics) {
    fresh_program();
    EXPECT_TRUE(detect_vga());
    EXPECT_EQ(bios_get_video_mode(), 0x03);
    set_planar_mode();
    EXPECT_EQ(bios_get_video_mode(), 0x13);
    EXPECT_EQ(screen_pages.mode_to_restore, 0x03);
    // Drawn bytes survive until the second call clears the whole window.
    port_out16(PORT_SEQ_INDEX, 0x0F02);
    // The word 0x0F02 sets sequencer register 2, the map mask, to 0x0F, so each store reaches all
    // four planes. Offset 60000 lies beyond both pages, which shows that the clearing covers more
    // than what is displayed.
    window_store(5, 77);
    window_store(60000, 9);
    // A planted wrong value: the second call has to put 0x03 back, although the current mode is
    // 0x13 by then.
    screen_pages.mode_to_restore = 0x55;
    set_planar_mode();
    EXPECT_EQ(bios_get_video_mode(), 0x13);
    EXPECT_EQ(screen_pages.mode_to_restore, 0x03);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(video_planes.plane[p][5], 0);
        EXPECT_EQ(video_planes.plane[p][60000], 0);
    }
    restore_video_mode();
    EXPECT_EQ(bios_get_video_mode(), 0x03);
}

TEST(PlanarScreen, FlipsAlternateAndShowTheDrawnPage) {
    fresh_program();
    set_planar_mode();
    EXPECT_EQ(screen_pages.front_page, PAGE_A_OFFSET);
    EXPECT_EQ(screen_pages.back_page, PAGE_B_OFFSET);
    clear_back_page(7); // page B
    flip_pages();
    EXPECT_EQ(screen_pages.front_page, PAGE_B_OFFSET);
    EXPECT_EQ(screen_pages.back_page, PAGE_A_OFFSET);
    EXPECT_EQ(vga_displayed_start(), PAGE_B_OFFSET);
    // 64000 is 320 x 200, one index per pixel, all from the page filled before the flip.
    EXPECT_EQ(displayed_indices(), std::string(64000, '\x07'));
    flip_pages();
    EXPECT_EQ(screen_pages.front_page, PAGE_A_OFFSET);
    EXPECT_EQ(screen_pages.back_page, PAGE_B_OFFSET);
    // The low byte 0x0C is the CRTC register for the high half of the start address, the high byte
    // its value: 0x3F gives 0x3F00 = 16128, the offset of page B.
    EXPECT_EQ(screen_pages.current_start, 0x000C);
    EXPECT_EQ(screen_pages.other_start, 0x3F0C);
    // Page A still shows zeros, so filling page B did not spill into it.
    EXPECT_EQ(displayed_indices(), std::string(64000, '\0'));
}

TEST(PlanarScreen, EachFlipWaitsForANewRetrace) {
    fresh_program();
    set_planar_mode();
    const uint32_t before = vga_retrace_count();
    const int64_t t0 = headless_elapsed_ns();
    flip_pages();
    flip_pages();
    flip_pages();
    EXPECT_EQ(vga_retrace_count(), before + 3);
    // Three retraces of mode 13h, 14.268 ms apart.
    EXPECT_GE(headless_elapsed_ns() - t0, 2 * 14268000);
    EXPECT_LE(headless_elapsed_ns() - t0, 3 * 14269000);
}

TEST(PlanarScreen, ClearTouchesOnlyTheBackPage) {
    fresh_program();
    set_planar_mode();
    port_out16(PORT_SEQ_INDEX, 0x0F02);
    // Every byte gets a nonzero value first, so that whatever the clearing touches stands out as
    // 0.
    for (uint32_t o = 0; o < VIDEO_WINDOW_SIZE; ++o)
        window_store(o, 3);
    clear_back_page(0); // page B: 16128 .. 32127
    // Checks both sides of each border: 16127 and 32128 must keep their 3, while 16128 and 32127
    // are cleared. Page A, 0..15999, is checked at its two ends.
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(video_planes.plane[p][PAGE_B_OFFSET - 1], 3);
        EXPECT_EQ(video_planes.plane[p][PAGE_B_OFFSET], 0);
        EXPECT_EQ(video_planes.plane[p][PAGE_B_OFFSET + 15999], 0);
        EXPECT_EQ(video_planes.plane[p][PAGE_B_OFFSET + 16000], 3);
        EXPECT_EQ(video_planes.plane[p][0], 3);
        EXPECT_EQ(video_planes.plane[p][15999], 3);
    }
}

TEST(PlanarScreen, DisplayedPictureGoesThroughTheDac) {
    fresh_program();
    set_planar_mode();
    for (int k = 0; k < 2; ++k) { // a second DAC load must be seen, not a stale one
        // The index is set once per pass; the DAC moves on by itself after each red, green, blue
        // triple.
        port_out8(PORT_DAC_WRITE_INDEX, 0);
        for (int i = 0; i < 256; ++i) {
            port_out8(PORT_DAC_DATA, static_cast<uint8_t>((i + k) & 63));
            port_out8(PORT_DAC_DATA, static_cast<uint8_t>((i * 3 + k) | 0xC0)); // high bits dropped
            port_out8(PORT_DAC_DATA, static_cast<uint8_t>(63 - (i & 63)));
        }
        // The planes are written directly, with a pattern that changes with k, so the second pass
        // differs in both pixels and colours.
        for (int p = 0; p < 4; ++p)
            for (uint32_t o = 0; o < PAGE_BYTES; ++o)
                video_planes.plane[p][PAGE_B_OFFSET + o] =
                    static_cast<uint8_t>(o * 13 + static_cast<uint32_t>(p * 7 + k));
        // One flip puts page B on display. The second pass then rewrites the page being shown, and
        // another flip would display page A instead.
        if (k == 0)
            flip_pages();
        std::vector<uint32_t> rgb(PICTURE_PIXELS);
        vga_displayed_rgb(rgb.data());
        int wrong = 0;
        for (uint32_t y = 0; y < 200; ++y)
            for (uint32_t x = 0; x < 320; ++x) {
                const uint8_t index = video_planes.plane[x % 4][PAGE_B_OFFSET + y * 80 + x / 4];
                const uint32_t r = (index + k) & 63, g = (index * 3 + k) & 63,
                               b = 63 - (index & 63);
                // Widens 6-bit levels to 8 bits by repeating the top two bits at the bottom: 63
                // becomes 252 | 3 = 255, and 32 becomes 128 | 2 = 130.
                const uint32_t expect = 0xFF000000u | (((r << 2) | (r >> 4)) << 16) |
                                        (((g << 2) | (g >> 4)) << 8) | ((b << 2) | (b >> 4));
                // Mismatches are counted, so a broken conversion gives one failure per pass
                // instead of up to 64000.
                wrong += rgb[y * 320 + x] != expect;
            }
        EXPECT_EQ(wrong, 0) << "pass " << k;
    }
}
