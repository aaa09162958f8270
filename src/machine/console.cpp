// Standard output and error. The logic writes code page 437 bytes; on standard
// output a terminal is shown them as the characters they stand for, in an 80-column
// console, and pipes and files get the same lines as UTF-8 text, each once in its
// final form; standard error's messages are only converted to UTF-8. Captures (and
// CORVANTA_CONSOLE=cp437) get the bytes exactly as written.
#include "machine/console_capture.h"
#include "machine/console_text.h"
#include "machine/host.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

enum ConsoleForm { FORM_UNKNOWN, FORM_TERMINAL, FORM_TEXT, FORM_BYTES };

std::string* capture[3] = {nullptr, nullptr, nullptr};            // per stream, when tests capture
int column[3] = {0, 0, 0};                                        // cursor column on a terminal
ConsoleForm form[3] = {FORM_UNKNOWN, FORM_UNKNOWN, FORM_UNKNOWN}; // per stream, found once
ConsoleLine pending[3];      // standard output's line being made, for a pipe or file
bool finish_at_exit = false; // console_finish is registered with atexit

// Code page 437, bytes 80h..FFh, as Unicode.
const char16_t CP437_HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

void append_utf8(std::string& out, char16_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

ConsoleForm form_of(int stream) {
    if (form[stream] == FORM_UNKNOWN) {
        const char* chosen = std::getenv("CORVANTA_CONSOLE");
        if (chosen && std::strcmp(chosen, "cp437") == 0)
            form[stream] = FORM_BYTES;
        else
            form[stream] = isatty(stream) ? FORM_TERMINAL : FORM_TEXT;
    }
    return form[stream];
}

void append_cells(std::string& out, const uint8_t* cells, int length) {
    while (length > 0 && cells[length - 1] == ' ')
        --length;
    for (int i = 0; i < length; ++i) {
        if (cells[i] < 0x80)
            out += static_cast<char>(cells[i]);
        else
            append_utf8(out, CP437_HIGH[cells[i] - 0x80]);
    }
    out += '\n';
}

// What a DOS console would show: CP437 glyphs, a line wrap after column 80.
std::string for_terminal(int stream, const char* bytes, size_t count) {
    std::string out;
    out.reserve(count + 16);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        if (b == '\n') {
            out += "\r\n";
            column[stream] = 0;
            continue;
        }
        if (b == '\r') {
            out += '\r';
            column[stream] = 0;
            continue;
        }
        if (b == '\b') {
            if (column[stream] > 0) {
                out += '\b';
                --column[stream];
            }
            continue;
        }
        if (column[stream] == 80) {
            out += "\r\n";
            column[stream] = 0;
        }
        if (b < 0x80)
            out += static_cast<char>(b);
        else
            append_utf8(out, CP437_HIGH[b - 0x80]);
        ++column[stream];
    }
    return out;
}

void write_all(int fd, const char* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return; // a closed pipe: nothing more can be shown
        data += w;
        n -= static_cast<size_t>(w);
    }
}

} // namespace

void console_text_feed(ConsoleLine& line, const char* bytes, size_t count, std::string& out) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        if (b == '\n') {
            append_cells(out, line.cells, line.length);
            line.length = line.column = 0;
        } else if (b == '\r') {
            line.column = 0;
        } else if (b == '\b') {
            if (line.column > 0)
                --line.column;
        } else {
            // The console wraps when a character comes after the 80th column.
            if (line.column == 80) {
                append_cells(out, line.cells, line.length);
                line.length = line.column = 0;
            }
            line.cells[line.column++] = b;
            if (line.column > line.length)
                line.length = line.column;
        }
    }
}

void console_text_finish(ConsoleLine& line, std::string& out) {
    if (line.length > 0)
        append_cells(out, line.cells, line.length);
    line.length = line.column = 0;
}

void console_finish() {
    std::string out;
    console_text_finish(pending[CONSOLE_OUT], out);
    write_all(CONSOLE_OUT, out.data(), out.size());
}

void console_set_capture(std::string* out, std::string* err) {
    capture[CONSOLE_OUT] = out;
    capture[CONSOLE_ERR] = err;
}

void console_write(int stream, const char* bytes, size_t count) {
    if (stream != CONSOLE_OUT && stream != CONSOLE_ERR)
        return;
    if (capture[stream]) {
        capture[stream]->append(bytes, count);
        return;
    }
    if (const HostOps* host = platform_host(); host && host->console_write) {
        host->console_write(stream, bytes, count);
        return;
    }
    const ConsoleForm f = form_of(stream);
    if (stream == CONSOLE_ERR && f != FORM_BYTES) {
        // Standard error carries messages, not the 80-column screen: converted only.
        std::string shown;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t b = static_cast<uint8_t>(bytes[i]);
            if (b < 0x80)
                shown += static_cast<char>(b);
            else
                append_utf8(shown, CP437_HIGH[b - 0x80]);
        }
        write_all(stream, shown.data(), shown.size());
        return;
    }
    switch (f) {
    case FORM_TERMINAL: {
        const std::string shown = for_terminal(stream, bytes, count);
        write_all(stream, shown.data(), shown.size());
        break;
    }
    case FORM_TEXT: {
        if (!finish_at_exit) {
            finish_at_exit = true;
            std::atexit(console_finish);
        }
        std::string lines;
        console_text_feed(pending[stream], bytes, count, lines);
        write_all(stream, lines.data(), lines.size());
        break;
    }
    default:
        write_all(stream, bytes, count);
        break;
    }
}

void console_printf(int stream, const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n <= 0)
        return;
    const size_t len =
        static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1;
    console_write(stream, buffer, len);
}

void console_flush(int) {
    // Writes go straight to the descriptor; only a pipe's or file's unfinished line is
    // held back, so that it arrives once, finished (console_finish ends it at exit).
}
