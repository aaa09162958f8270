// A flight given in the page's link, replayed pass by pass through the flight tap:
// the recorded world, mouse and keys, the keys of the page dropped meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads the flight file's text; false (with *message) for one that cannot be replayed
// here. A cut-short file is taken, with *message its warning.
bool browser_replay_load(const char* text, size_t size, std::string* message);
bool browser_replay_loaded();
// Forgets the flight; the next start flies as the page's link asks.
void browser_replay_clear();
// Before the start-up: the recorded world and mouse.
void browser_replay_arm();
// Once the flight is set up: the recorded start values; false if the flight's start is
// not the recorded one.
bool browser_replay_start();
void browser_replay_begin_pass(uint32_t pass);
// After the pass; the flight is ended at the recorded end or where it stops agreeing.
void browser_replay_end_pass();
// The user lands before the recorded end (the page's Escape).
void browser_replay_land();
// After the last pass, with the flight state it left: "" for a flight that was the
// recorded one to its end, else what differed. Plain input again afterwards.
std::string browser_replay_finish(const std::string& final_state);
