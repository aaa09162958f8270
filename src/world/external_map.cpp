// Reading "MAP.PCX": decoding its pixels as heights, stretching them by an
// integer scale into 0..255 and deriving the lake level from their average.
#include "world/external_map.h"

#include "display/planar_screen.h"
#include "machine/platform.h"
#include "palette/palette_set.h"
#include "world/world_maps.h"

#include <cstring>
#include <new>

namespace {

// Fills the palette from the file: its last 768 bytes, or for a shorter file
// (whose whole length the decoder has then seen, see below) all of its bytes.
void read_palette(int handle, bool ended, int32_t bytes_seen, uint8_t* palette) {
    std::memset(palette, 0, PCX_PALETTE_BYTES);
    int32_t got = 0;
    if (file_seek_from_end(handle, PCX_PALETTE_BYTES))
        got = file_read(handle, palette, PCX_PALETTE_BYTES);
    else if (ended && bytes_seen < PCX_PALETTE_BYTES && file_seek_from_end(handle, bytes_seen))
        got = file_read(handle, palette, bytes_seen);
    for (int32_t i = 0; i < got; ++i)
        palette[i] = static_cast<uint8_t>(palette[i] >> 2);
}

} // namespace

int read_pcx(const char* name, PcxImage& image) {
    const int handle = file_open_read(name);
    if (handle < 0)
        return PCX_CANT_OPEN;
    std::memset(image.header, 0, sizeof image.header);
    int32_t bytes_seen = file_read(handle, image.header, PCX_HEADER_BYTES);
    image.width = PCX_SIDE;
    image.height = PCX_SIDE;
    image.pixel_count = PCX_SIDE * PCX_SIDE;
    // A vector reports a failed allocation only by throwing; this is the one place
    // that can happen, and it maps onto the reader's own "out of memory" result.
    try {
        image.pixels.assign(static_cast<size_t>(image.pixel_count), 0);
    } catch (const std::bad_alloc&) {
        file_close(handle);
        return PCX_OUT_OF_MEMORY;
    }
    // A file shorter than the palette holds at most 640 data bytes, which decode
    // to far fewer than 262,144 pixels: its end is always reached here, so its
    // length is known when the palette is read.
    bool ended = bytes_seen < PCX_HEADER_BYTES;
    auto next = [&]() -> int {
        if (ended)
            return -1;
        const int b = file_read_byte(handle);
        if (b < 0) {
            ended = true;
            return -1;
        }
        ++bytes_seen;
        return b;
    };
    decode_pcx_runs(next, image.pixels.data(), image.pixel_count);
    read_palette(handle, ended, bytes_seen, image.palette);
    file_close(handle);
    return PCX_READ;
}

void load_external_map(const PcxImage& image) {
    console_printf(CONSOLE_OUT, "\nLoading External Map...\n");
    const uint8_t* const pixels = image.pixels.data();
    uint8_t maximum = 0, minimum = 255;
    uint32_t sum = 0;
    for (int i = 0; i < MAP_CELLS; ++i) {
        const uint8_t p = pixels[i];
        if (p > maximum)
            maximum = p;
        if (p < minimum)
            minimum = p;
        sum += p;
    }
    // One value everywhere leaves no range to stretch: a scale of 1 makes the
    // world flat at height 0 with the lake level 0 (no lakes).
    const uint8_t scale = maximum == minimum ? 1 : static_cast<uint8_t>(255 / (maximum - minimum));
    const uint8_t average = static_cast<uint8_t>(sum >> 18);
    lake_level = static_cast<uint8_t>((average - minimum) * scale);
    console_printf(CONSOLE_OUT,
                   "  Adaptive Scale  : %d\n  Maximum Altitude: %d\n  Minimum Altitude: %d\n"
                   "  Average Altitude: %d\n  Lakes Level     : %d\n",
                   scale, maximum, minimum, average, lake_level);
    // Mirrored left to right: image column i becomes map column 511 - i.
    for (int k = 0; k < PCX_SIDE; ++k) {
        const uint8_t* const source = pixels + k * PCX_SIDE;
        uint8_t* const target = altitude_map + (k << 9);
        for (int i = 0; i < PCX_SIDE; ++i)
            target[MAP_MASK - i] = static_cast<uint8_t>((source[i] - minimum) * scale);
    }
}

void install_map_palette(const PcxImage& image) {
    set_planar_mode();
    // 255 entries only: entry 255 keeps the colour the mode switch left there.
    write_dac(0, 255, image.palette);
}
