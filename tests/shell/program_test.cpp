// Start-up, the frame loop and the exit report on the headless host.
#include "display/planar_screen.h"
#include "machine/platform.h"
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
    // The fixed offsets below need this length: one newline, 80 title characters and 80 rule
    // characters put the key list at 161.
    ASSERT_GE(s.size(), 1u + 80 + 80);
    EXPECT_EQ(s.substr(0, 9), "\nCorvanta");
    EXPECT_EQ(s.substr(9, 38), std::string(38, ' '));
    // The title line is exactly 80 characters, so the rule lands on the next line.
    EXPECT_EQ(s.substr(81, 80), std::string(80, '\xC4'));
    EXPECT_EQ(s.substr(161, 41), "\nMoves         :     Arrow keys or Mouse\n");
    EXPECT_EQ(s.substr(s.size() - 50), "Field Size    : F   Change the field of view size\n");
    for (size_t i = 1; i < 81; ++i)
        EXPECT_NE(s[i], '\n') << "column " << i;
}

// Times are hours, minutes, seconds and hundredths, as the differences in the table show.
struct PlayTimeCase {
    TimeOfDay start, end;
    uint32_t frames;
    const char* expected_time;
    const char* expected_rate;
};

TEST(ExitReport, PlayTimeAndRate) {
    // The first row borrows from the seconds: 60 s less 30 hundredths is 59.70. The second borrows
    // through every field to leave one hundredth. The fourth gives 120 frames / 2 s = 60.000.
    const PlayTimeCase cases[] = {
        {{10, 0, 30, 50}, {10, 1, 30, 20}, 0, "00 hours 00 min 59 sec 70", "0.000"},
        {{10, 59, 59, 99}, {11, 0, 0, 0}, 0, "00 hours 00 min 00 sec 01", "0.000"},
        {{9, 58, 10, 0}, {10, 2, 5, 0}, 0, "00 hours 03 min 55 sec 00", "0.000"},
        {{12, 0, 0, 0}, {12, 0, 2, 0}, 120, "00 hours 00 min 02 sec 00", "60.000"},
        {{12, 0, 0, 0}, {12, 0, 5, 0}, 0, "00 hours 00 min 05 sec 00", "0.000"},
    };
    for (const auto& c : cases) {
        fresh_program();
        ConsoleCapture cap;
        // The report takes its times and frame count from these globals, so they are set after
        // fresh_program and before the call.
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

TEST(StartUp, NoVgaMeansMessageAndExitCode1) {
    HeadlessConfig config;
    config.display_available = false;
    fresh_program(config);
    // The handler captures nothing, so the exit code has to reach the test through a static.
    static int exit_code = -1;
    platform_set_exit_handler([](int code) {
        exit_code = code;
        // Throwing leaves run_program at the point of exit without ending the test process, and
        // EXPECT_THROW catches the int.
        throw code;
    });
    ConsoleCapture cap;
    EXPECT_THROW(run_program(), int);
    // The handler is removed at once, or an exit in a later test would throw from here.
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
    // The key given at retrace 3 is read after that pass's flip, so pass 3 is complete and counted
    // and a fourth does not start.
    headless_on_retrace([](uint32_t n) {
        ++frames_seen;
        if (n == 3)
            headless_press(27);
    });
    EXPECT_EQ(run_program(), 0);
    EXPECT_EQ(frame_count, 3u);
    EXPECT_EQ(bios_get_video_mode(), 0x03);
    EXPECT_NE(cap.out.find("The Refresh Rate was "), std::string::npos);
}
