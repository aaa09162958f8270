// A fault found: the exit report divided the passes by the wall clock, so a pause (and a
// replay played fast) counted as time of the flight's. The time of day the program
// reads now runs on the emulated clock, which a pause holds.
#include "display/planar_screen.h"
#include "hosts/host_window.h"
#include "machine/platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

int64_t centiseconds(const TimeOfDay& t) {
    return ((int64_t{t.hour} * 60 + t.minute) * 60 + t.second) * 100 + t.hundredth;
}

TEST(WindowClock, APauseIsNoTimeOfTheFlight) {
    window_host_install();
    ASSERT_TRUE(detect_vga());
    set_planar_mode();
    const int64_t before = centiseconds(read_time_of_day());
    window_set_paused(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    window_set_paused(false);
    const int64_t after = centiseconds(read_time_of_day());
    restore_video_mode();
    // The 0.6 s paused is not counted (whatever else the machine did meanwhile).
    EXPECT_LT((after - before + 8640000) % 8640000, 30);
}

} // namespace
