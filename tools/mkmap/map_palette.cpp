// The palettes a map can carry: a grey ramp, the built-in ones, or a file.
#include "mkmap/map_palette.h"

#include "palette/palette_set.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// Fills a 768-byte palette, 256 entries of red, green and blue, from a grey ramp, a built-in set
// or a file. choose_map_palette tries the choice in that order, and whatever is not a known word
// or digit is taken as a file name. On success each value lies in 0..63: the ramp stays within it,
// built-in values are masked and files that exceed it are refused. After a failure `out` may
// already hold the refused bytes, so it must not be used.
constexpr uint8_t GREY_SKY = 48;
constexpr int HIGHEST_LAND_SHADE = 64;

bool read_palette_file(const std::string& name, MapPalette& out, std::string& error) {
    struct stat st;
    if (::stat(name.c_str(), &st) != 0) {
        error = "--palette: cannot open '" + name + "': " + std::strerror(errno);
        return false;
    }
    // Checked before fopen, which would wait on a FIFO that has no writer.
    if (!S_ISREG(st.st_mode)) {
        error = "--palette: '" + name + "' is not a file";
        return false;
    }
    if (st.st_size != static_cast<off_t>(sizeof out.rgb)) {
        error = "--palette: '" + name + "' holds " + std::to_string(st.st_size) +
                " bytes; a palette file holds 768 (256 entries of red, green, blue)";
        return false;
    }
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) {
        error = "--palette: cannot open '" + name + "': " + std::strerror(errno);
        return false;
    }
    const size_t got = std::fread(out.rgb, 1, sizeof out.rgb, f);
    std::fclose(f);
    if (got != sizeof out.rgb) {
        error = "--palette: cannot read '" + name + "'";
        return false;
    }
    // Larger values are refused rather than masked, since masking would turn 64 into 0.
    for (size_t i = 0; i < sizeof out.rgb; ++i)
        if (out.rgb[i] > 63) {
            error = "--palette: '" + name + "' has the value " + std::to_string(out.rgb[i]) +
                    " at byte " + std::to_string(i) +
                    "; a palette file holds 6-bit values 0..63, as corvanta-render --dac "
                    "writes them";
            return false;
        }
    return true;
}

} // namespace

void builtin_map_palette(int selection, MapPalette& out) {
    Palette p;
    compute_palette(selection, p);
    for (int i = 0; i < 768; ++i)
        out.rgb[i] = p.rgb[i] & 63; // what the DAC keeps of each byte
}

void grey_map_palette(MapPalette& out) {
    for (int k = 0; k < 256; ++k) {
        // Used for shades above 64: 65 gives 16 and 255 gives 63. Land shades 1..64 take the full
        // range 0..63 instead, so brightness drops back between 64 and 65.
        uint8_t v = static_cast<uint8_t>(k >> 2);
        if (k == 0)
            v = GREY_SKY;
        else if (k <= HIGHEST_LAND_SHADE)
            v = static_cast<uint8_t>(k - 1);
        out.rgb[3 * k] = out.rgb[3 * k + 1] = out.rgb[3 * k + 2] = v;
    }
}

bool choose_map_palette(const std::string& choice, MapPalette& out, std::string& error) {
    if (choice == "grey" || choice == "gray") {
        grey_map_palette(out);
        return true;
    }
    // Only a single digit below PALETTE_COUNT selects a built-in palette; a file with such a name
    // can be reached as "./3".
    if (choice.size() == 1 && choice[0] >= '0' && choice[0] < '0' + PALETTE_COUNT) {
        builtin_map_palette(choice[0] - '0', out);
        return true;
    }
    return read_palette_file(choice, out, error);
}
