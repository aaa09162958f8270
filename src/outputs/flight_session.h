// Recording a flight into a flight file as it is flown, and replaying one read from
// its file as it goes: the files' part of flights for the native hosts and tools.
// The checks and the lines are flight_replay.h's, which the page shares. The driver
// of the passes calls these around the program's calls:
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

#include "outputs/flight_file.h"
#include "outputs/flight_replay.h"
#include "outputs/output_files.h"

#include <cstdint>
#include <string>

// ---- recording --------------------------------------------------------------
struct FlightRecorder {
    std::string path;
    StreamingOutput file; // unnamed (or a temporary) until its first complete flush
    int fd = -1;          // file.fd while the recording is open
    int lock_fd = -1;     // the flight under the name at the start, locked against other runs
    bool existed = false; // a file was under the name at the start
    uint64_t old_dev = 0, old_ino = 0;
    bool claimed = false;
    bool until_end = false; // put in place only when closed (a replay recorded again)
    bool placed = false;    // under its name
    std::string pending;    // lines not yet written
    int64_t flushed_ns = 0; // when they were last written
    uint32_t pass = 0;
    bool failed = false;
    std::string error;
};
// Before any work: whether `path` can take a recording, and the name held against
// other runs (one that records there already makes this fail). With `until_end` the
// file replaces what is there only once it is closed whole; else at its first flush
// after a pass, so that a flight cut short is still there to replay.
bool flight_recorder_claim(FlightRecorder& r, const std::string& path, bool until_end,
                           std::string& error);
// The claim's checks alone.
bool flight_recorder_target_ready(const std::string& path, std::string& error);
// Once the flight is set up (and any start option applied): starts the file with the
// header, the world and the start (claiming the name first when that was not done).
// The map is recorded by its file name alone.
bool flight_recorder_open(FlightRecorder& r, const std::string& path, std::string& error);
void flight_recorder_begin_pass(FlightRecorder& r, uint32_t pass);
// After the pass: its lines, a checkpoint every FLIGHT_CHECK_PERIOD passes, and the
// lines written out at least once a second. False once writing failed.
bool flight_recorder_end_pass(FlightRecorder& r);
// The end line and the final state; the file is complete and under its name.
bool flight_recorder_close(FlightRecorder& r, bool by_escape, std::string& error);
// Ends a recording that is not to be kept: what was under the name stays (a recording
// already in place stays as far as it was written).
void flight_recorder_abandon(FlightRecorder& r);

// ---- replay -------------------------------------------------------------------
// Reads and checks the file, and finds its map: `map_override` when given, else the
// recorded file name beside the flight file (a recorded name with a directory in it
// is never opened: --map must give it). False (exit 2) with a message for a file
// that is refused or a map that is missing or not the recorded one.
bool flight_replay_load(FlightReplay& r, const std::string& path, const std::string& map_override,
                        std::string& error);
