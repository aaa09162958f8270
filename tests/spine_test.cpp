// The program's spine on the headless host: banner, pages, flips, exit report.
#include "display/planar_screen.h"
#include "platform/platform.h"
#include "shell/flight_state.h"
#include "shell/program.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Banner, BytesAreExact) {
    fresh_program();
    ConsoleCapture cap;
    print_banner();
    const std::string& s = cap.out;
    // A shorter banner stops the test here, since substr throws when its start lies beyond the end
    // of the string.
    ASSERT_GE(s.size(), 1u + 80 + 80);
    EXPECT_EQ(s.substr(0, 9), "\nCorvanta");
    EXPECT_EQ(s.substr(9, 38), std::string(38, ' '));
    // The title line is exactly 80 characters, so the rule lands on the next line.
    EXPECT_EQ(s.substr(81, 80), std::string(80, '\xC4'));
    EXPECT_EQ(s.substr(161, 41), "\nMoves         :     Arrow keys or Mouse\n");
    EXPECT_EQ(s.substr(s.size() - 50), "Field Size    : F   Change the field of view size\n");
    // Index 0 is the opening newline, so the title occupies 1 to 80 and the search starts after
    // it.
    for (size_t i = 1; i < 81; ++i)
        EXPECT_NE(s[i], '\n') << "column " << i;
}

// One row of the report table: two clock readings, the frames shown between them, and the time and
// rate as they must be printed.
struct PlayTimeCase {
    TimeOfDay start, end;
    uint32_t frames;
    const char* expected_time;
    const char* expected_rate;
};

TEST(ExitReport, PlayTimeAndRate) {
    const PlayTimeCase cases[] = {
        {{10, 0, 30, 50}, {10, 1, 30, 20}, 0, "00 hours 00 min 59 sec 70", "0.000"},
        {{10, 59, 59, 99}, {11, 0, 0, 0}, 0, "00 hours 00 min 00 sec 01", "0.000"},
        {{9, 58, 10, 0}, {10, 2, 5, 0}, 0, "00 hours 03 min 55 sec 00", "0.000"},
        {{12, 0, 0, 0}, {12, 0, 2, 0}, 120, "00 hours 00 min 02 sec 00", "60.000"},
        {{12, 0, 0, 0}, {12, 0, 5, 0}, 0, "00 hours 00 min 05 sec 00", "0.000"},
        // Over midnight: the true time flown.
        {{23, 59, 59, 0}, {0, 0, 1, 0}, 140, "00 hours 00 min 02 sec 00", "70.000"},
        // Nothing measured: a rate of zero, not a division by zero.
        {{8, 0, 0, 0}, {8, 0, 0, 0}, 5, "00 hours 00 min 00 sec 00", "0.000"},
    };
    for (const auto& c : cases) {
        // Each row starts from a fresh program, so no time or count from the row before can reach
        // its report.
        fresh_program();
        ConsoleCapture cap;
        start_time = c.start;
        end_time = c.end;
        frame_count = c.frames;
        print_exit_report();
        const std::string expected =
            std::string(" \xF0   Corvanta, an atempt to simulate real world landscapes on "
                        "computers...   \xF0 \n\n    The Refresh Rate was ") +
            c.expected_rate + " Frames/Sec.\n    You played with Corvanta " + c.expected_time +
            "\xF8\n\n";
        EXPECT_EQ(cap.out, expected);
    }
}

TEST(PlanarScreen, SwitchFromTextModeAndAgainFromGraphics) {
    fresh_program();
    EXPECT_TRUE(detect_vga());
    EXPECT_EQ(bios_get_video_mode(), 0x03);
    set_planar_mode();
    EXPECT_EQ(bios_get_video_mode(), 0x13);
    EXPECT_EQ(screen_pages.mode_to_restore, 0x03);
    // Drawn bytes survive until the second call clears the whole window.
    port_out16(PORT_SEQ_INDEX, 0x0F02);
    // The port write before this selects the sequencer's map mask, register 2, with all four
    // planes enabled (0F). One store therefore lands in every plane, which the loop below relies
    // on.
    window_store(5, 77);
    // Page B ends at 16128 + 16000 - 1 = 32127, so this byte lies outside both pages and shows
    // that the clearing covers more than them.
    window_store(60000, 9);
    // The marker proves that the second call writes the field again. It must put 0x03 there
    // although mode 0x13 is active, or leaving the program would restore graphics instead of text.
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
    // Drawing goes to the page that is not shown, so the colour 7 reaches the screen only with the
    // flip.
    clear_back_page(7); // page B
    flip_pages();
    EXPECT_EQ(screen_pages.front_page, PAGE_B_OFFSET);
    EXPECT_EQ(screen_pages.back_page, PAGE_A_OFFSET);
    EXPECT_EQ(vga_displayed_start(), PAGE_B_OFFSET);
    EXPECT_EQ(displayed_indices(), std::string(64000, '\x07'));
    flip_pages();
    EXPECT_EQ(screen_pages.front_page, PAGE_A_OFFSET);
    EXPECT_EQ(screen_pages.back_page, PAGE_B_OFFSET);
    // The low byte 0C is the index of the CRT controller's start address high register and the
    // high byte is its value, ready for one 16-bit port write. Page B starts at 16128 = 0x3F00,
    // whose low byte is 0 like page A's, so changing the high byte alone is enough.
    EXPECT_EQ(screen_pages.current_start, 0x000C);
    EXPECT_EQ(screen_pages.other_start, 0x3F0C);
    // Page A still holds the zeros from the mode switch, because the clear with 7 went to page B.
    EXPECT_EQ(displayed_indices(), std::string(64000, '\0'));
}

TEST(PlanarScreen, EachFlipWaitsForANewRetrace) {
    fresh_program();
    set_planar_mode();
    // The count and the clock are both read before the first flip, so the differences below cover
    // exactly the three flips.
    const uint32_t before = vga_retrace_count();
    const int64_t t0 = headless_elapsed_ns();
    flip_pages();
    flip_pages();
    flip_pages();
    EXPECT_EQ(vga_retrace_count(), before + 3);
    // Three retraces of mode 13h, 14.268 ms apart.
    EXPECT_GE(headless_elapsed_ns() - t0, 2 * 14268000);
    // The first flip may start just before a retrace and wait almost no time, so only two full
    // periods, 28.536 ms, are certain. The upper limit is three periods with 0.001 ms of slack
    // each.
    EXPECT_LE(headless_elapsed_ns() - t0, 3 * 14269000);
}

TEST(PlanarScreen, ClearTouchesOnlyTheBackPage) {
    fresh_program();
    set_planar_mode();
    // With all planes enabled, the loop fills the four of them at once.
    port_out16(PORT_SEQ_INDEX, 0x0F02);
    for (uint32_t o = 0; o < VIDEO_WINDOW_SIZE; ++o)
        window_store(o, 3);
    clear_back_page(0); // page B: 16128 .. 32127
    for (int p = 0; p < 4; ++p) {
        // The bytes on either side of both page ends are checked, since a clear that is one byte
        // too long or short shows there. A page takes 64000 / 4 = 16000 bytes in each plane.
        EXPECT_EQ(video_planes.plane[p][PAGE_B_OFFSET - 1], 3);
        EXPECT_EQ(video_planes.plane[p][PAGE_B_OFFSET], 0);
        EXPECT_EQ(video_planes.plane[p][PAGE_B_OFFSET + 15999], 0);
        EXPECT_EQ(video_planes.plane[p][PAGE_B_OFFSET + 16000], 3);
        EXPECT_EQ(video_planes.plane[p][0], 3);
        EXPECT_EQ(video_planes.plane[p][15999], 3);
    }
}

TEST(StartUp, NoVgaMeansMessageAndExitCode1) {
    HeadlessConfig config;
    config.display_available = false;
    fresh_program(config);
    // A static is the only local that a lambda without captures can write to, and it is read again
    // after the exception.
    static int exit_code = -1;
    platform_set_exit_handler([](int code) {
        exit_code = code;
        // The exception stands in for the end of the process and carries control back to
        // EXPECT_THROW.
        throw code;
    });
    ConsoleCapture cap;
    EXPECT_THROW(run_program(), int);
    platform_set_exit_handler(nullptr);
    EXPECT_EQ(exit_code, 1);
    EXPECT_EQ(cap.err.substr(0, 25), "Can't find a VGA board !\n");
    EXPECT_EQ(bios_get_video_mode(), 0x03);
}

TEST(FrameLoop, EscapeEndsTheLoopAfterThatFrame) {
    fresh_program();
    ConsoleCapture cap;
    static int frames_seen = 0;
    frames_seen = 0;
    headless_on_retrace([](uint32_t n) {
        ++frames_seen;
        // Only the third retrace sends Escape, so two passes must go by without ending the loop.
        if (n == 3)
            headless_press(27);
    });
    EXPECT_EQ(run_program(), 0);
    EXPECT_EQ(frame_count, 3u);
    EXPECT_EQ(bios_get_video_mode(), 0x03);
    EXPECT_NE(cap.out.find("The Refresh Rate was "), std::string::npos);
}

TEST(PlanarScreen, DisplayedPictureGoesThroughTheDac) {
    fresh_program();
    set_planar_mode();
    for (int k = 0; k < 2; ++k) { // a second DAC load must be seen, not a stale one
        // The index is set once: the DAC moves on to the next entry after each three data writes,
        // red, green and blue.
        port_out8(PORT_DAC_WRITE_INDEX, 0);
        for (int i = 0; i < 256; ++i) {
            port_out8(PORT_DAC_DATA, static_cast<uint8_t>((i + k) & 63));
            port_out8(PORT_DAC_DATA, static_cast<uint8_t>((i * 3 + k) | 0xC0)); // high bits dropped
            port_out8(PORT_DAC_DATA, static_cast<uint8_t>(63 - (i & 63)));
        }
        // The bytes go straight into the planes, past the map mask. The pattern depends on plane
        // and pass, so swapped planes or a picture left from the first pass give wrong colours.
        for (int p = 0; p < 4; ++p)
            for (uint32_t o = 0; o < PAGE_BYTES; ++o)
                video_planes.plane[p][PAGE_B_OFFSET + o] = static_cast<uint8_t>(o * 13 + p * 7 + k);
        // One flip brings page B to the screen. A second would show page A, so the second pass
        // changes page B while it is displayed.
        if (k == 0)
            flip_pages();
        std::vector<uint32_t> rgb(PICTURE_PIXELS);
        vga_displayed_rgb(rgb.data());
        int wrong = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                // Four neighbouring pixels lie in four planes at the same offset: x = 5, y = 1 is
                // plane 1, byte 80 + 1 = 81.
                const uint8_t index = video_planes.plane[x % 4][PAGE_B_OFFSET + y * 80 + x / 4];
                const uint32_t r = (index + k) & 63, g = (index * 3 + k) & 63,
                               b = 63 - (index & 63);
                // Six bits become eight by repeating the top two at the bottom, so 63 gives 252 +
                // 3 = 255 and 32 gives 128 + 2 = 130.
                const uint32_t expect = 0xFF000000u | (((r << 2) | (r >> 4)) << 16) |
                                        (((g << 2) | (g >> 4)) << 8) | ((b << 2) | (b >> 4));
                // Counting the mismatches gives one failure for each pass instead of up to 64000.
                wrong += rgb[y * 320 + x] != expect;
            }
        EXPECT_EQ(wrong, 0) << "pass " << k;
    }
}
