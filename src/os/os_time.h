// The operating system's clocks and sleeps, shared by the hosts that run in real
// time (the window, a terminal) and by the tools that start from the local time.
#pragma once

#include "machine/platform.h"

#include <cstdint>

// Monotonic nanoseconds (never jumps with the wall clock).
int64_t os_monotonic_ns();
// Sleeps until the monotonic clock reads deadline_ns (at once if it has passed).
void os_sleep_until_ns(int64_t deadline_ns);
void os_sleep_ms(uint32_t milliseconds);
// The local time of day, with hundredths.
TimeOfDay os_local_time_of_day();
// Seconds since 1970, as the calendar clock the world seed is drawn from.
uint32_t os_calendar_seconds();
