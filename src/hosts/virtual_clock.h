// The retrace clock of the hosts whose passes never block (headless, browser): a wait
// for the next retrace edge returns at once with the clock moved to that edge, and a
// delay moves it on by its length. One clock, as only one host is installed at a time.
#pragma once

#include <cstdint>

void virtual_clock_reset();
// Nanoseconds since the last reset.
int64_t virtual_clock_now_ns();
// The host's pass_time and delay: the clock jumps to what the program waits for.
void virtual_clock_pass_time(uint8_t mode, int64_t next_edge_ns);
void virtual_clock_delay(uint32_t milliseconds);
