// Recording a flight into a flight file as it is flown, and replaying one with
// every checkpoint verified: the part of flights as files that the hosts and
// tools share. The driver of the passes calls these around the program's calls:
//
//   recording: flight_recorder_arm, program_make_world, program_begin_flight,
//              (start options), flight_recorder_open, then per pass
//              flight_recorder_begin_pass, program_pass, flight_recorder_end_pass,
//              and at the end flight_recorder_close.
//   replay:    flight_replay_load, flight_replay_arm, program_make_world,
//              program_begin_flight, flight_replay_start, then per pass
//              flight_replay_begin_pass, program_pass, flight_replay_end_pass
//              (which ends the flight at the recorded pass), flight_replay_finish.
#pragma once

#include "outputs/flight_replay.h"

#include <cstdint>
#include <string>

// ---- recording --------------------------------------------------------------
struct FlightRecorder {
    std::string path;
    int fd = -1;
    std::string pending;    // lines not yet written
    int64_t flushed_ns = 0; // when they were last written
    uint32_t pass = 0;
    bool failed = false;
    std::string error;
};
// Whether `path` can take a recording (checked before any work).
bool flight_recorder_target_ready(const std::string& path, std::string& error);
// Once the flight is set up (and any start option applied): creates the file and
// writes the header, the world and the start.
bool flight_recorder_open(FlightRecorder& r, const std::string& path, std::string& error);
void flight_recorder_begin_pass(FlightRecorder& r, uint32_t pass);
// After the pass: its lines, a checkpoint every FLIGHT_CHECK_PERIOD passes, and the
// lines written out at least once a second. False once writing failed.
bool flight_recorder_end_pass(FlightRecorder& r);
// The end line and the final state; the file is complete.
bool flight_recorder_close(FlightRecorder& r, bool by_escape, std::string& error);

// ---- replay -------------------------------------------------------------------
// Reads and checks the file, and finds its map: `map_override` when given, else the
// recorded name, else that name beside the flight file. False (exit 2) with a message
// for a file that is refused or a map that is missing or not the recorded one.
bool flight_replay_load(FlightReplay& r, const std::string& path, const std::string& map_override,
                        std::string& error);
