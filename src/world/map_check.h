// A look at the map file's header before the program reads it. A file that is
// not a 512 x 512, 8-bit, one-plane, run-length PCX with a 256-colour palette
// is still read as one, as it always was; first, one line on standard error
// says what the file is and which corvanta-mkmap command makes a map of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What a map file is when it is not a proper map ("text", "a PCX image of
// 640 x 480, 3 planes of 8 bits"), from its first bytes (up to 128 of them),
// its size and its byte 769 from the end (the palette's marker, 0 when the
// file is shorter); empty for a proper map.
std::string map_header_fault(const uint8_t* head, size_t head_bytes, uint64_t file_size,
                             uint8_t marker);

// The warning for the map file `name`, found as the program finds it (the
// name itself, else a file whose name differs only in letter case), with
// `program` as the line's first word. Nothing when the file is a proper map,
// is missing or is no regular file (the program reports the last itself).
// Returns whether it warned.
bool warn_about_map_file(const char* name, const char* program);
