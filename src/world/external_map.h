// The external map file: an 8-bit run-length PCX image read as heights.
#pragma once

#include <cstdint>
#include <vector>

struct PcxImage {
    uint8_t header[128];
    std::vector<uint8_t> pixels; // width * height decoded values, top row first
    uint8_t palette[768];        // 256 entries of red, green, blue, each 0..63
    int32_t pixel_count;
    int32_t width;
    int32_t height;
};

enum PcxResult { PCX_READ = 0, PCX_OUT_OF_MEMORY = 1, PCX_CANT_OPEN = 3 };

// Every file is read as 512 x 512 one-byte pixels after a 128-byte header, with
// the palette in its last 768 bytes. Data that ends early reads as 255 (so the
// rest of the image becomes 255). A file shorter than 768 bytes has no palette
// at its end: its palette is then the file's bytes from its start, zeros after.
int read_pcx(const char* name, PcxImage& image);
void load_external_map(const PcxImage& image);
void install_map_palette(const PcxImage& image);

constexpr int PCX_HEADER_BYTES = 128;
constexpr int PCX_PALETTE_BYTES = 768;
constexpr int PCX_SIDE = 512;

// The run-length decoder on its own: fills out[0..count) from next(), which
// returns a byte or -1 at the end of the data (read as 255, and taken as final).
template <typename NextByte> void decode_pcx_runs(NextByte&& next, uint8_t* out, int32_t count) {
    bool ended = false;
    auto byte = [&]() -> uint8_t {
        if (!ended) {
            const int b = next();
            if (b >= 0)
                return static_cast<uint8_t>(b);
            ended = true;
        }
        return 255;
    };
    int32_t n = 0;
    while (n < count) {
        const uint8_t b = byte();
        if (b < 192) {
            out[n++] = b;
            continue;
        }
        int32_t run = b & 63;
        if (run == 0)
            run = 1;
        const uint8_t value = byte();
        if (run > count - n)
            run = count - n; // a run past the image's end is dropped
        for (int32_t i = 0; i < run; ++i)
            out[n + i] = value;
        n += run;
    }
}
