// Frame-numbered output names, expanded by hand so no user text ever reaches printf.
#include "render/frame_names.h"

namespace {

// Bound on the N of %0Nd; read_conversion tests it after each digit, so the width cannot overflow
// however many digits follow.
constexpr int MAX_WIDTH = 20;

struct Conversion {
    size_t end; // index after the 'd'
    bool zero;  // pad with zeros instead of blanks
    int width;
};

// Reads the conversion that starts at pattern[at] == '%' (not "%%").
bool read_conversion(const std::string& pattern, size_t at, Conversion& c) {
    // For "%05d" at index 0 the zero flag is taken at 1, width 5 at 2 and the 'd' at 3, so end is
    // 4. On failure c may be half filled.
    size_t i = at + 1;
    c.zero = false;
    c.width = 0;
    if (i < pattern.size() && pattern[i] == '0') {
        c.zero = true;
        ++i;
    }
    while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') {
        c.width = c.width * 10 + (pattern[i] - '0');
        if (c.width > MAX_WIDTH)
            return false;
        ++i;
    }
    if (i >= pattern.size() || pattern[i] != 'd')
        return false;
    c.end = i + 1;
    return true;
}

} // namespace

// Walks the pattern by the same rules as frame_file_name, so a name accepted here expands without
// leftovers. An empty pattern passes with numbered false.
bool check_frame_pattern(const std::string& pattern, bool& numbered, std::string& error) {
    numbered = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        Conversion c;
        if (!read_conversion(pattern, i, c)) {
            error = "'" + pattern + "': a % must start %d, %0Nd or %%";
            return false;
        }
        if (numbered) {
            error = "'" + pattern + "' holds more than one %d";
            return false;
        }
        numbered = true;
        // One short of the end, because the loop's ++i takes the last step.
        i = c.end - 1;
    }
    return true;
}

// "shot%03d.png" with frame 7 gives "shot007.png".
std::string frame_file_name(const std::string& pattern, uint32_t frame) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        Conversion c;
        // A pattern that passed check_frame_pattern does not get here; in others a stray % is kept
        // as it stands.
        if (!read_conversion(pattern, i, c)) {
            out += pattern[i];
            continue;
        }
        const std::string digits = std::to_string(frame);
        // The width is a minimum: frame 12345 under %03d keeps its five digits.
        if (static_cast<int>(digits.size()) < c.width)
            out.append(static_cast<size_t>(c.width) - digits.size(), c.zero ? '0' : ' ');
        out += digits;
        i = c.end - 1;
    }
    return out;
}
