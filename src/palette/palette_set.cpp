// The six built-in palettes, computed entry by entry from sine waves and one
// quadratic ramp, and the DAC access that every palette writer shares.
#include "palette/palette_set.h"
#include "machine/platform.h"

#include <cmath>

// A fused multiply-add rounds once where the formulas round twice, which moves
// some entries by one step: keep every product and sum separately rounded.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

// Computes 256 colours for a selection and sends them to the DAC through its ports.
// compute_palette picks one of the palette functions, which fill entries 0 to 254 through wave and
// set, and then adds entry 255 itself. apply_palette does this only when the selection differs
// from applied_selection, so colours written straight through write_dac survive a repeated call
// with the same selection.
int applied_selection = NO_SELECTION;

namespace {

constexpr double PI = 3.141592653589793;

// The sine arguments: i * pi formed first, then scaled as each palette states.
double over_128(int i) {
    // Back at zero at i = 128 and negative beyond, which the loops running to 191 do reach.
    return std::sin(static_cast<double>(i) * PI * 0.0078125);
}
double over_64(int i) {
    return std::sin(static_cast<double>(i) * PI / 64.0);
}
double over_32(int i) {
    return std::sin(static_cast<double>(i) * PI * 0.03125);
}
double over_8(int i) {
    return std::sin(static_cast<double>(i) * PI / 8.0);
}
double over_146(int i) {
    return std::sin(static_cast<double>(i) * PI / 146.0);
}
double over_219(int i) {
    return std::sin(static_cast<double>(i) * PI / 219.0);
}
// The half wave ends at i = 160, so this sine changes sign later than over_128.
double times_00625(int i) {
    return std::sin(static_cast<double>(i) * PI * 0.00625);
}

// amplitude * sine + offset, truncated toward zero; the byte sent is its low 8 bits.
uint8_t wave(double amplitude, double sine, double offset) {
    const double product = amplitude * sine;
    const double sum = product + offset;
    // The step through int32_t matters for negative sums, since converting a negative double
    // straight to uint8_t is undefined. A sum of -19.2 becomes -19, then the byte 237, of which
    // the DAC's 6 bits keep 45.
    return static_cast<uint8_t>(static_cast<int32_t>(sum));
}

void set(Palette& p, int entry, int red, int green, int blue) {
    p.rgb[3 * entry] = static_cast<uint8_t>(red);
    p.rgb[3 * entry + 1] = static_cast<uint8_t>(green);
    p.rgb[3 * entry + 2] = static_cast<uint8_t>(blue);
}

void palette_0(Palette& p) {
    set(p, 0, 6, 6, 16);
    for (int i = 1; i <= 63; ++i)
        set(p, i, wave(31, over_146(i), 31), wave(31, over_219(i), 31), wave(31, over_8(i), 31));
    for (int i = 1; i <= 191; ++i) {
        const double s = over_128(i);
        set(p, 63 + i, wave(31, s, 10), wave(31, s, 0), wave(31, times_00625(i), 31));
    }
}

void palette_1(Palette& p) {
    set(p, 0, 8, 8, 16);
    for (int i = 1; i <= 63; ++i)
        set(p, i, wave(31, over_128(i), 31), wave(31, over_64(i), 31), wave(31, over_32(i), 31));
    // Entries 64 to 254. Past i = 128 red and green wrap instead of stopping at black: at i = 191
    // the product is about -30.99, sent as 226 and kept by the DAC as 34.
    for (int i = 1; i <= 191; ++i) {
        const double s = over_128(i);
        set(p, 63 + i, wave(31, s, 0), wave(31, s, 0), wave(31, times_00625(i), 31));
    }
}

void palette_2(Palette& p) {
    set(p, 0, 0, 0, 0);
    // Red goes negative after i = 32 and wraps; green uses integer division and climbs in steps
    // from 0 to 7.
    for (int i = 1; i <= 63; ++i)
        set(p, i, wave(31, over_32(i), 0), i / 8, 0);
    for (int i = 1; i <= 191; ++i) {
        const double s = over_128(i);
        set(p, 63 + i, wave(30, times_00625(i), 0), wave(10, s, 0), wave(10, s, 0));
    }
}

void palette_3(Palette& p) {
    set(p, 0, 8, 0, 0);
    // The offset of -20 keeps green negative up to i = 26, so these entries wrap to high values
    // before green restarts from 0.
    for (int i = 1; i <= 63; ++i) {
        const double s = over_128(i);
        set(p, i, wave(31, s, 10), wave(31, s, -20), 0);
    }
    for (int i = 1; i <= 191; ++i) {
        const double s = over_128(i);
        set(p, 63 + i, wave(10, s, 0), wave(32, times_00625(i), 10), wave(16, s, 0));
    }
}

void palette_4(Palette& p) {
    set(p, 0, 63, 52, 50);
    // Entry 64 repeats the ramp's last step (i = 63).
    for (int i = 1; i <= 64; ++i) {
        // Integer divisions throughout: r = 63 gives 3969 / 80 + 13 = 62, then 51 and 47, for
        // entries 63 and 64 alike.
        const int r = i < 64 ? i : 63;
        set(p, i, r * r / 80 + 13, r * r / 92 + 8, r * r / 96 + 6);
    }
    // Starts at entry 65, so 190 steps instead of 191 end at entry 254.
    for (int i = 1; i <= 190; ++i) {
        const double s = over_128(i);
        set(p, 64 + i, wave(24, s, 0), wave(24, s, 0), wave(31, times_00625(i), 14));
    }
}

void palette_5(Palette& p) {
    set(p, 0, 56, 58, 63);
    for (int i = 1; i <= 63; ++i) {
        const double s = over_128(i);
        set(p, i, wave(31, s, 22), wave(31, s, 26), wave(31, times_00625(i), 34));
    }
    set(p, 64, 50, 54, 60);
    // Entry 64 is a fixed colour here, so the second run again covers 65 to 254.
    for (int i = 1; i <= 190; ++i) {
        const double s = over_128(i);
        set(p, 64 + i, wave(31, s, 0), wave(31, s, 10), wave(31, times_00625(i), 31));
    }
}

} // namespace

void compute_palette(int selection, Palette& out) {
    switch (selection) {
    case 0:
        palette_0(out);
        break;
    case 1:
        palette_1(out);
        break;
    case 2:
        palette_2(out);
        break;
    case 3:
        palette_3(out);
        break;
    case 4:
        palette_4(out);
        break;
    // Any selection outside 0 to 4 ends up here, not just 5.
    default:
        palette_5(out);
        break;
    }
    set(out, 255, 63, 63, 0);
}

void apply_palette(int selection) {
    // NO_SELECTION matches none of the six selections, so the first call after start or reset does
    // write.
    if (selection == applied_selection)
        return;
    applied_selection = selection;
    // Left uninitialised because compute_palette writes all 256 entries.
    Palette p;
    compute_palette(selection, p);
    write_dac(0, 256, p.rgb);
}

void write_dac(int start, int count, const uint8_t* rgb) {
    // The index is sent once; the DAC moves to the next entry after every third data byte. rgb
    // must hold count * 3 bytes.
    port_out8(PORT_DAC_WRITE_INDEX, static_cast<uint8_t>(start));
    for (int i = 0; i < count * 3; ++i)
        port_out8(PORT_DAC_DATA, rgb[i]);
}

void read_dac(int start, int count, uint8_t* rgb) {
    // Reading has its own index port, and the same stepping by three bytes applies.
    port_out8(PORT_DAC_READ_INDEX, static_cast<uint8_t>(start));
    for (int i = 0; i < count * 3; ++i)
        rgb[i] = port_in8(PORT_DAC_DATA);
}

void reset_palette_set() {
    // Forgets the selection without touching the DAC, so the next apply_palette writes even if it
    // names the same palette.
    applied_selection = NO_SELECTION;
}
