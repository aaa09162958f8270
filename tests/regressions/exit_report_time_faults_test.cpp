// Two faults of the exit report's arithmetic, one case each: a flight over midnight
// came out as a negative number of hours, and a flight shorter than a hundredth of a
// second divided the frame count by zero.
#include "machine/platform.h"
#include "shell/program.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string report(TimeOfDay start, TimeOfDay end, uint32_t frames) {
    fresh_program();
    ConsoleCapture cap;
    start_time = start;
    end_time = end;
    frame_count = frames;
    print_exit_report();
    return cap.out;
}

} // namespace

TEST(Regression, ExitReportOverMidnightGaveNegativeHours) {
    const std::string out = report({23, 59, 59, 0}, {0, 0, 1, 0}, 140);
    EXPECT_NE(out.find("The Refresh Rate was 70.000 Frames/Sec."), std::string::npos) << out;
    EXPECT_NE(out.find("00 hours 00 min 02 sec 00\xF8"), std::string::npos) << out;
}

TEST(Regression, ExitReportOfNoMeasuredTimeDividedByZero) {
    const std::string out = report({8, 0, 0, 0}, {8, 0, 0, 0}, 5);
    EXPECT_NE(out.find("The Refresh Rate was 0.000 Frames/Sec."), std::string::npos) << out;
    EXPECT_NE(out.find("00 hours 00 min 00 sec 00\xF8"), std::string::npos) << out;
}
