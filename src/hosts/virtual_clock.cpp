/*
 * Keeps one simulated time in nanoseconds, which waits for an edge and delays move forward and
 * only a reset takes back to zero.
 */
#include "hosts/virtual_clock.h"

namespace {
int64_t virtual_now = 0; // nanoseconds since the last reset
} // namespace

void virtual_clock_reset() {
    virtual_now = 0;
}
int64_t virtual_clock_now_ns() {
    return virtual_now;
}
void virtual_clock_pass_time(uint8_t, int64_t next_edge_ns) {
    // An edge already passed leaves the clock where it is.
    if (next_edge_ns > virtual_now)
        virtual_now = next_edge_ns;
}
void virtual_clock_delay(uint32_t milliseconds) {
    virtual_now += static_cast<int64_t>(milliseconds) * 1000000;
}
