// Recording and replaying what the program reads: the mouse driver's reset and
// reads and the keyboard buffer's codes. The keyboard and mouse calls of the
// platform interface report every answer here while a recording runs, and take
// their answers from a flight while a replay runs, whatever the host does.
// The host or tool that drives the passes marks where each one begins and ends.
#pragma once

#include "machine/flight.h"

#include <string>

// ---- recording ----------------------------------------------------------------
// From now on every answer is noted; what comes before the first pass is the start-up.
void flight_tap_record();
// The start-up as noted: whether the driver answered its reset, and its reads.
bool flight_tap_mouse_present();
const std::vector<MouseAnswer>& flight_tap_startup_reads();

// ---- replay -------------------------------------------------------------------
// From now on the answers come from `flight` (kept by the caller for the whole replay);
// keys the host delivers meanwhile are dropped. Recording may run at the same time.
void flight_tap_replay(const Flight* flight);
bool flight_tap_replaying();
// The replayed pass is over: every recorded key must have been read.
void flight_tap_replayed_pass_done();
// Whether the host delivered Escape (code 27) during the replay: a key press, a closed
// window, a hang-up. The program never sees it; a host may end the replay on it.
bool flight_tap_host_escape();
// False once the program asked for something the flight does not hold; *why says what.
bool flight_tap_in_step(std::string* why);

// ---- both -----------------------------------------------------------------------
// The reads that follow belong to pass `pass` (1, 2, ...).
// The replayed flight's passes were replaced by a later window of them (a replay that
// reads its file as it goes), before the next pass begins.
void flight_tap_passes_replaced();
void flight_tap_begin_pass(uint32_t pass);
// The recorded pass is over: what it read (the keys, and the mouse if it changed since
// the last noted read) goes to `events` and `keys`, which the file writer turns into lines.
void flight_tap_end_pass(FlightPassEvents& events, std::vector<uint8_t>& keys);
// Back to plain input, nothing noted or replayed.
void flight_tap_off();

// ---- for the machine's input.cpp ---------------------------------------------------
void flight_tap_note_host_key(uint8_t code); // a code the host delivered during a replay
void flight_tap_note_reset(uint16_t result);
void flight_tap_note_key(uint8_t code);
void flight_tap_note_mouse(uint16_t buttons, uint16_t x, uint16_t y);
uint16_t flight_tap_replay_reset();
bool flight_tap_replay_key_waiting();
uint8_t flight_tap_replay_read_key();
void flight_tap_replay_mouse(uint16_t* buttons, uint16_t* x, uint16_t* y);
