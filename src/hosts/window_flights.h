// Flights as files in the window: corvanta --record FILE writes the flight as it is
// flown, corvanta --replay FILE shows a recorded one. While a replay plays the
// program's keys are ignored; Escape (or closing the window) ends it, Space pauses and
// resumes it, Tab plays it at four times the speed while held, and Alt+Enter and F12
// act as always. At its end the program ends as after Escape.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

constexpr int WINDOW_EXIT_REPLAY_DIVERGED = 4;
constexpr int REPLAY_FAST_FACTOR = 4; // Tab

// Before any work: the recording's target (held against other runs) and the replayed
// file with its map (given by `map_file` or found beside it), and no output (the
// recording, `state_file`) the same file as an input or the other. False with the
// message (exit code 2).
bool window_flights_prepare(const std::string& record, const std::string& replay,
                            const std::string& map_file, const std::string& state_file,
                            std::string& error);
// Before the start-up: what the program will read is noted, or taken from the file.
void window_flights_arm();
// After the start-up: the recording's header, the replay's start values and check (a
// start that differs ends the flight before its first pass; so does a recording that
// cannot be started, reported by window_flights_finish). Always true.
bool window_flights_begin(std::string& error);
// Around each pass. Before it, a paused replay waits here, the window kept alive.
void window_flights_before_pass();
void window_flights_after_pass();
// After the loop: the end of the recording, the replay's final check. Returns the exit
// code the program should end with instead of 0 (0 when all went well); *error says why.
int window_flights_finish(std::string& error);

// ---- for the window host -----------------------------------------------------------
// A replay's own keys (Space, Tab); true when the event was taken.
bool window_replay_event(const SDL_Event& e);
// The clock the window's retrace runs on: the monotonic clock, running four times as
// fast while a replay plays fast.
int64_t window_clock_ns();
// Sleeps until window_clock_ns() reads `clock_ns`.
void window_sleep_until_clock(int64_t clock_ns);
// How many times as fast as real time that clock runs now (1, or 4 while Tab is held).
int window_clock_speed();
// What the window shows of a flight as a file: recording, or a replay's pass of its
// last pass, paused or played fast.
struct WindowFlightStatus {
    bool recording = false, replaying = false, paused = false, fast = false;
    uint32_t pass = 0, end_pass = 0;
};
WindowFlightStatus window_flights_status();
