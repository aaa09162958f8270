// Sky colour, palette cycling and random palettes. They act on whatever the
// DAC holds and leave applied_selection alone, so they last until the
// selection changes. Every random choice comes from the shared Rand15, so the
// number and order of draws matter to everyone drawing after them.
#include "palette/palette_effects.h"
#include "world/random.h"

#include <algorithm>
#include <cstring>

uint8_t sky_source = 0; // the entry last copied into the sky
Palette work_palette;   // scratch space of the cycle and random effects
const int BAND_LENGTHS[3] = {32, 64, 128};

namespace {

constexpr int ENTRY_BYTES = 3;
constexpr int LAST_WORLD_ENTRY = 254;

void set_entry(Palette& p, int entry, uint8_t red, uint8_t green, uint8_t blue) {
    p.rgb[ENTRY_BYTES * entry] = red;
    p.rgb[ENTRY_BYTES * entry + 1] = green;
    p.rgb[ENTRY_BYTES * entry + 2] = blue;
}

// Black sky, the overlay's yellow (FFh is kept as 63), and the whole palette out.
void write_with_black_sky(Palette& work) {
    set_entry(work, SKY_COLOUR, 0, 0, 0);
    set_entry(work, OVERLAY_COLOUR, 0xFF, 0xFF, 0);
    write_dac(0, 256, work.rgb);
}

struct BandParameters {
    int base[3]; // a * m per channel, 1 to 45
};

BandParameters draw_band_parameters() {
    int m[3], a[3];
    for (int& v : m)
        v = static_cast<int>(rand15_below(3)) + 1;
    for (int& v : a)
        v = static_cast<int>(rand15_below(15)) + 1;
    return BandParameters{{a[0] * m[0], a[1] * m[1], a[2] * m[2]}};
}

void banded_palette(Palette& work) {
    BandParameters band = draw_band_parameters();
    const int length = BAND_LENGTHS[rand15_below(3)];
    int counter = 0; // the three channel counters always move together
    for (int k = 0; k < 256; ++k) {
        for (int c = 0; c < 3; ++c)
            work.rgb[ENTRY_BYTES * k + c] =
                static_cast<uint8_t>(std::min(band.base[c] + counter, 63));
        ++counter;
        if (k % length == 0) {
            band = draw_band_parameters();
            counter = 0;
        }
    }
}

void sawtooth_palette(Palette& work) {
    int base[3];
    for (int& b : base)
        b = static_cast<int>(rand15_below(63));
    for (int k = 0; k < 256; ++k)
        for (int c = 0; c < 3; ++c)
            work.rgb[ENTRY_BYTES * k + c] = static_cast<uint8_t>(base[c] + k % (63 - base[c]));
}

} // namespace

void next_sky_colour() {
    ++sky_source;
    if (sky_source > LAST_WORLD_ENTRY)
        sky_source = 1;
    uint8_t rgb[ENTRY_BYTES];
    read_dac(sky_source, 1, rgb);
    write_dac(SKY_COLOUR, 1, rgb);
}

void cycle_palette(Palette& work) {
    read_dac(0, LAST_WORLD_ENTRY + 1, work.rgb);
    uint8_t saved[ENTRY_BYTES];
    std::memcpy(saved, work.rgb + ENTRY_BYTES, ENTRY_BYTES);
    std::memmove(work.rgb, work.rgb + ENTRY_BYTES, sizeof work.rgb - ENTRY_BYTES);
    set_entry(work, LAST_WORLD_ENTRY, saved[0], saved[1], saved[2]);
    write_with_black_sky(work);
}

void random_palette(Palette& work) {
    if (rand15_below(2) == 1)
        banded_palette(work);
    else
        sawtooth_palette(work);
    write_with_black_sky(work);
}

void reset_palette_effects() {
    sky_source = 0;
}
