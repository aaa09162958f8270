// The palettes a map can carry: a grey ramp, the built-in ones, a DAC file's
// bytes or a colour ramp.
#include "outputs/heights/map_palette.h"

#include "palette/palette_set.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint8_t GREY_SKY = 48;
constexpr int HIGHEST_LAND_SHADE = 64;

} // namespace

void builtin_map_palette(int selection, MapPalette& out) {
    Palette p;
    compute_palette(selection, p);
    for (int i = 0; i < 768; ++i)
        out.rgb[i] = p.rgb[i] & 63; // what the DAC keeps of each byte
}

void grey_map_palette(MapPalette& out) {
    for (int k = 0; k < 256; ++k) {
        // Dropping two bits brings 0..255 into the 6-bit range: entry 82 becomes 20, entry 255
        // becomes 63. The land shades take one step per entry instead, from 0 at entry 1 to 63 at
        // entry 64, after which entry 65 falls back to 16.
        uint8_t v = static_cast<uint8_t>(k >> 2);
        if (k == 0)
            v = GREY_SKY;
        else if (k <= HIGHEST_LAND_SHADE)
            v = static_cast<uint8_t>(k - 1);
        out.rgb[3 * k] = out.rgb[3 * k + 1] = out.rgb[3 * k + 2] = v;
    }
}

bool named_map_palette(const std::string& name, MapPalette& out) {
    if (name == "grey" || name == "gray") {
        grey_map_palette(out);
        return true;
    }
    // The character is checked before it is turned into a number, so the selection passed on lies
    // in 0..PALETTE_COUNT - 1; "07" or "12" fails here and leaves out untouched.
    if (name.size() == 1 && name[0] >= '0' && name[0] < '0' + PALETTE_COUNT) {
        builtin_map_palette(name[0] - '0', out);
        return true;
    }
    return false;
}

bool looks_like_palette_number(const std::string& name) {
    // The empty name needs its own test, since all_of is true for an empty range.
    return !name.empty() && name.size() <= 6 &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool dac_map_palette(const uint8_t* bytes, size_t size, const std::string& name, MapPalette& out,
                     std::string& error) {
    if (size != sizeof out.rgb) {
        error = "'" + name + "' holds " + std::to_string(size) +
                " bytes; a palette file holds 768 (256 entries of red, green, blue)";
        return false;
    }
    // The bytes are checked before the copy starts, so a refused file leaves out as it was.
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] > 63) {
            error = "'" + name + "' has the value " + std::to_string(bytes[i]) + " at byte " +
                    std::to_string(i) +
                    "; a palette file holds 6-bit values 0..63, as corvanta-render --dac "
                    "writes them";
            return false;
        }
    std::copy_n(bytes, size, out.rgb);
    return true;
}

void ramp_map_palette(const std::vector<uint8_t>& rgb8, MapPalette& out) {
    builtin_map_palette(DEFAULT_MAP_PALETTE, out);
    // Bytes after the last whole triple are ignored; with fewer than three bytes the default
    // palette stands unchanged.
    const size_t colours = rgb8.size() / 3;
    if (colours == 0)
        return;
    for (int shade = 1; shade <= HIGHEST_LAND_SHADE; ++shade) {
        // Shade 1 at the ramp's left end, shade 64 at its right end.
        const double at = colours == 1 ? 0.0
                                       : static_cast<double>(shade - 1) / (HIGHEST_LAND_SHADE - 1) *
                                             static_cast<double>(colours - 1);
        // At shade 64 the position is exactly colours - 1, so i and j both stay on the last colour
        // instead of reading past it. With three colours, shade 33 lies at 32 / 63 * 2 = 1.016,
        // which is 98.4% colour 1 and 1.6% colour 2.
        const size_t i = std::min(colours - 1, static_cast<size_t>(at));
        const size_t j = std::min(colours - 1, i + 1);
        const double t = at - static_cast<double>(i);
        for (int c = 0; c < 3; ++c) {
            const double v = (1 - t) * rgb8[3 * i + static_cast<size_t>(c)] +
                             t * rgb8[3 * j + static_cast<size_t>(c)];
            out.rgb[3 * shade + c] =
                static_cast<uint8_t>(std::clamp(std::lround(v * 63.0 / 255.0), 0L, 63L));
        }
    }
}
