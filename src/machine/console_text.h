// How the console's code page 437 bytes on standard output reach a pipe or a file:
// as UTF-8 text, one line per screen line in its final form (progress counters that a
// terminal shows counting up arrive once, finished), with the console's wrap after 80
// columns. Standard error's messages are converted to UTF-8 as they come.
// CORVANTA_CONSOLE=cp437 writes the exact bytes instead, wherever they go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One console line being assembled.
struct ConsoleLine {
    uint8_t cells[80];
    int length = 0; // cells written
    int column = 0; // where the next byte goes
};

// Feeds bytes; every line they finish is appended to `out` as UTF-8 with "\n",
// blanks at its end dropped.
void console_text_feed(ConsoleLine& line, const char* bytes, size_t count, std::string& out);
// The unfinished line, if it holds anything, appended as a last line.
void console_text_finish(ConsoleLine& line, std::string& out);
// Writes out standard output's unfinished line (also done at exit).
void console_finish();
