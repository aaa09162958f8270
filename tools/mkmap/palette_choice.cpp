/*
 * Turns the text of --palette into a palette by trying its readings in turn: a built-in name, then
 * a file, whose first bytes decide between raw palette bytes and a ramp image. A built-in name
 * therefore wins over a file called the same. `ramp` is true only when an image was used.
 */
#include "mkmap/palette_choice.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

bool is_image_start(const std::vector<uint8_t>& b) {
    const auto starts = [&](const char* magic, size_t n) {
        return b.size() >= n && std::memcmp(b.data(), magic, n) == 0;
    };
    // Each of these signatures starts with a byte above 63, which no 6-bit palette value reaches,
    // so a valid palette file is not mistaken for an image.
    return starts("\x89PNG", 4) || starts("\xFF\xD8\xFF", 3) || starts("II*", 4) ||
           starts("MM\0*", 4) || (b.size() >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6');
}

} // namespace

bool choose_map_palette(const std::string& choice, MapPalette& out, bool& ramp,
                        std::string& error) {
    ramp = false;
    if (named_map_palette(choice, out))
        return true;
    struct stat st;
    if (::stat(choice.c_str(), &st) != 0) {
        if (looks_like_palette_number(choice))
            error = "--palette " + choice +
                    ": the built-in palettes are 0..5 (or give grey, a 768-byte palette file or "
                    "a colour ramp image)";
        else
            error = "--palette: cannot open '" + choice + "': " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "--palette: '" + choice + "' is not a file";
        return false;
    }
    std::FILE* f = std::fopen(choice.c_str(), "rb");
    if (!f) {
        error = "--palette: cannot open '" + choice + "': " + std::strerror(errno);
        return false;
    }
    // One byte more than a palette holds, so that a longer file gives 769 in `got` and can be told
    // from one of exactly 768.
    std::vector<uint8_t> bytes(sizeof out.rgb + 1);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    bytes.resize(got);
    if (!is_image_start(bytes)) {
        if (!dac_map_palette(bytes.data(), got, choice, out, error)) {
            error = "--palette: " + error + ", or an image of a colour ramp";
            return false;
        }
        return true;
    }
    std::vector<uint8_t> rgb8;
    if (!read_colour_ramp(choice, rgb8, error)) {
        error = "--palette: " + error;
        return false;
    }
    ramp_map_palette(rgb8, out);
    ramp = true;
    return true;
}
