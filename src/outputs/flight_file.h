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

// Reading a flight file piece by piece, in a bounded working set. The header's lines
// come in a fixed order, then the passes.
enum FlightReadStage {
    FLIGHT_WANT_MAGIC,
    FLIGHT_WANT_SEED,
    FLIGHT_WANT_MAP_OR_MOUSE,
    FLIGHT_WANT_READS_OR_START,
    FLIGHT_WANT_CHECK,
    FLIGHT_IN_PASSES,
    FLIGHT_WANT_STATE,
    FLIGHT_AFTER_STATE
};
struct FlightReading {
    Flight* out = nullptr;
    bool keep_events = true; // false: the passes are checked and counted, not kept
    FlightReadStage stage = FLIGHT_WANT_MAGIC;
    int line_no = 0;
    uint32_t last_pass = 0;  // of the last pass line read
    int last_kind = -1;      // within last_pass: 0 keys, 1 mouse, 2 check
    uint32_t last_check = 0; // pass of the last checkpoint (0: the start's)
    bool failed = false;
    std::string message;
};
// Begins reading into `out`: the header, the end and the final state always; the
// passes' events and checkpoints (appended as read) only with `keep_events`.
void flight_reading_start(FlightReading& r, Flight& out, bool keep_events);
// Reads the complete lines of `data`; `used` tells how many bytes they took (the rest,
// less than a line, is to be given again with what follows). False once refused.
bool flight_reading_lines(FlightReading& r, const char* data, size_t size, size_t& used);
// At the end of the file, `left` bytes of it being an incomplete last line: complete,
// cut short (the warning) or refused (the reason), as read_flight says.
FlightReadResult flight_reading_end(FlightReading& r, size_t left, std::string& message);

// Whether the first bytes of a file can begin a flight file (its first line that is
// not blank or a comment is the 'corvanta-flight' line): a look before reading it all.
bool flight_head_acceptable(const char* data, size_t size, std::string& message);

// The writer's pieces, each one or more complete lines.
std::string flight_header_text(const FlightHeader& header);
void append_flight_keys(std::string& out, uint32_t pass, const uint8_t* codes, size_t count);
void append_flight_mouse(std::string& out, uint32_t pass, const MouseAnswer& answer);
void append_flight_check(std::string& out, uint32_t pass, const std::string& hash);
void append_flight_end(std::string& out, uint32_t pass, bool by_escape, const std::string& state);
