// The part of flights as sessions that every host shares, the page included: the
// checkpoints, the recorder's lines, and the replay with its checks and its first
// divergence. Nothing here knows files or clocks; flight_session.h adds the files.
//
//   recording: flight_recorder_arm, program_make_world, program_begin_flight,
//              (start options), flight_record_header, then per pass
//              flight_tap_begin_pass, program_pass, flight_record_pass, and at the
//              end flight_record_end.
//   replay:    flight_replay_read, flight_replay_arm, program_make_world,
//              program_begin_flight, flight_replay_start, then per pass
//              flight_replay_begin_pass, program_pass, flight_replay_end_pass
//              (which ends the flight at the recorded pass), flight_replay_finish.
#pragma once

#include "outputs/flight_file.h"
#include "outputs/flight_hash.h"

#include <cstdint>
#include <memory>
#include <string>

// The SHA-256 of a file read through the program's own file access (so a map is
// found whatever its letter case); false when it cannot be read.
bool sha256_of_file(const std::string& name, std::string& hex, std::string& error);
// The checkpoint of the flight state now: the SHA-256 of checkpoint_state_text().
std::string flight_checkpoint();
// Everything a flight's future depends on, as text: the state object of --state,
// the mouse, the autopilot's counters, the sky source, the palette last applied
// and the DAC.
std::string checkpoint_state_text();

// ---- recording --------------------------------------------------------------------
// Notes what the program reads from now on; call before the start-up.
void flight_recorder_arm();
// Once the flight is set up: the header, the world and the start (the map's hash
// included); false when the map cannot be read.
bool flight_record_header(std::string& out, std::string& error);
// After pass `pass`: its lines, and a checkpoint every FLIGHT_CHECK_PERIOD passes.
void flight_record_pass(std::string& out, uint32_t pass);
// The end line and the final state.
void flight_record_end(std::string& out, uint32_t pass, bool by_escape);

// ---- replay -------------------------------------------------------------------------
struct FlightReplay {
    Flight flight;
    std::string path;
    std::string map_path; // the map file found for it (empty: no map)
    bool cut_short = false;
    std::string warning; // what was wrong with a cut-short file
    uint32_t pass = 0;
    size_t next_check = 0;
    uint32_t last_good_check = 0; // pass of the last checkpoint that matched
    bool diverged = false;
    std::string divergence; // the first divergence, with its pass
    // Where the passes come from while they are flown: none for a flight held whole
    // (the page); a native replay reads them from its file as it goes, and `fill`
    // makes `flight` hold pass `pass` and the later ones read so far.
    std::shared_ptr<void> source;
    bool (*fill)(FlightReplay& r, uint32_t pass, std::string& why) = nullptr;
};
// Reads a flight file's text, `named` in messages; false for one that is refused.
// A cut-short file is taken, with cut_short and its warning set.
bool flight_replay_read(FlightReplay& r, const char* text, size_t size, const std::string& named,
                        std::string& error);
// Before the start-up: the recorded world and mouse.
void flight_replay_arm(FlightReplay& r);
// Once the flight is set up: the recorded start values; false on a divergence.
bool flight_replay_start(FlightReplay& r);
void flight_replay_begin_pass(FlightReplay& r, uint32_t pass);
// After the pass: the checkpoint verified; at the recorded end the flight is ended.
// False on a divergence (the flight is then ended too).
bool flight_replay_end_pass(FlightReplay& r);
// After the loop: the pass count, the way it ended and the final state verified.
bool flight_replay_finish(FlightReplay& r);
