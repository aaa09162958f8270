// Flight files: a world, the start settings and, pass by pass, what the program
// read from the keyboard buffer and the mouse driver. A line-oriented text format,
// versioned in its first line (docs/flight-file.md); this is its reader and writer.
#pragma once

#include "machine/flight.h"

#include <string>

enum FlightReadResult {
    FLIGHT_COMPLETE,  // the whole flight, up to its final state
    FLIGHT_CUT_SHORT, // a flight whose end is missing; `message` is the warning
    FLIGHT_BAD,       // refused; `message` names the line and the fault
};

// Reads a whole flight file held in memory.
FlightReadResult read_flight(const char* data, size_t size, Flight& out, std::string& message);

// Whether the first bytes of a file can begin a flight file (its first line that is
// not blank or a comment is the 'corvanta-flight' line): a look before reading it all.
bool flight_head_acceptable(const char* data, size_t size, std::string& message);

// The writer's pieces, each one or more complete lines.
std::string flight_header_text(const FlightHeader& header);
void append_flight_keys(std::string& out, uint32_t pass, const uint8_t* codes, size_t count);
void append_flight_mouse(std::string& out, uint32_t pass, const MouseAnswer& answer);
void append_flight_check(std::string& out, uint32_t pass, const std::string& hash);
void append_flight_end(std::string& out, uint32_t pass, bool by_escape, const std::string& state);
