// Clocks and sleeps through POSIX: CLOCK_MONOTONIC for pacing, local time for the
// flight's start and end times.
#include "os/os_time.h"

#include <cerrno>
#include <ctime>
#include <sys/time.h>

int64_t os_monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void os_sleep_until_ns(int64_t deadline_ns) {
    timespec ts{static_cast<time_t>(deadline_ns / 1000000000),
                static_cast<long>(deadline_ns % 1000000000)};
    // An absolute deadline: a signal that interrupts the sleep does not stretch it.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void os_sleep_ms(uint32_t milliseconds) {
    os_sleep_until_ns(os_monotonic_ns() + static_cast<int64_t>(milliseconds) * 1000000);
}

TimeOfDay os_local_time_of_day() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    tm local;
    const time_t secs = tv.tv_sec;
    localtime_r(&secs, &local);
    TimeOfDay t;
    t.hour = static_cast<uint8_t>(local.tm_hour);
    t.minute = static_cast<uint8_t>(local.tm_min);
    // A leap second reads as the last second of its minute.
    t.second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    t.hundredth = static_cast<uint8_t>(tv.tv_usec / 10000);
    return t;
}

uint32_t os_calendar_seconds() {
    return static_cast<uint32_t>(std::time(nullptr));
}
