// A 0 with no scan code after it (an extended key cut short) made the next read wait
// for a key that never came. The read now answers 0 and the keys of the pass end there.
#include "hosts/headless.h"
#include "shell/commands.h"
#include "shell/flight_state.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

TEST(Regression, LoneZeroKeyWaitedForever) {
    fresh_program();
    const FlightState before = flight;
    headless_press(0);
    handle_keys(); // returns: the missing scan code reads as 0, which no key uses
    EXPECT_FALSE(key_waiting());
    EXPECT_EQ(flight.speed, before.speed);
    EXPECT_EQ(flight.climb_rate, before.climb_rate);
    EXPECT_EQ(flight.turn_rate, before.turn_rate);
}
