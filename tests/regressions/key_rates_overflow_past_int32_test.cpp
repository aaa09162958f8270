// Keys add to the rates without any limit: a held key once pushed a rate past the
// 32-bit range, which is undefined for signed sums. The sums now wrap in two's complement.
#include "hosts/headless.h"
#include "shell/commands.h"
#include "shell/flight_state.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <climits>

TEST(Regression, KeyRatesOverflowPastInt32) {
    fresh_program();
    flight.speed = INT32_MIN;
    flight.climb_rate = INT32_MAX;
    flight.turn_rate = INT32_MIN;
    press_script_keys({'+', -0x48, -0x4B}); // faster, up, left
    handle_keys();
    EXPECT_EQ(flight.speed, INT32_MAX - 255);
    EXPECT_EQ(flight.climb_rate, INT32_MIN + 63);
    EXPECT_EQ(flight.turn_rate, INT32_MAX - 4);

    flight.speed = INT32_MAX;
    flight.climb_rate = INT32_MIN;
    flight.turn_rate = INT32_MAX;
    press_script_keys({'-', -0x50, -0x4D}); // slower, down, right
    handle_keys();
    EXPECT_EQ(flight.speed, INT32_MIN + 255);
    EXPECT_EQ(flight.climb_rate, INT32_MAX - 63);
    EXPECT_EQ(flight.turn_rate, INT32_MIN + 4);
}
