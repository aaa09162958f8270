// Fuzz target for the external map reader: every input is written to a file and
// read back through read_pcx, exactly as "MAP.PCX" would be, then compared with a
// straightforward decoding of the same bytes in memory, and loaded as heights.
#include "hosts/headless.h"
#include "machine/console_capture.h"
#include "world/external_map.h"
#include "world/world_maps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Sends each input through a temporary file and read_pcx, and compares header, pixels and palette
// with a second decoding made in memory. The image is then loaded, and its heights are compared
// with ones worked out here from the same pixels. The initialiser has to run first: it installs
// the headless host and sets the path that each input reuses. A mismatch aborts the process.
std::string input_path;
std::string console_out, console_err;

// The file's bytes decoded the plain way: the data from offset 128 on, 255 past the end.
void reference_decode(const uint8_t* data, size_t size, std::vector<uint8_t>& pixels,
                      uint8_t* header, uint8_t* palette) {
    std::memset(header, 0, 128);
    std::memcpy(header, data, size < 128 ? size : 128);
    size_t pos = 128;
    // Past the end the position stays put and 255 is returned, which reads as a run of 63 cells of
    // value 255. A truncated file therefore still fills the map, and the loop ends.
    auto next = [&]() -> uint8_t { return pos < size ? data[pos++] : 255; };
    pixels.assign(MAP_CELLS, 0);
    size_t n = 0;
    while (n < pixels.size()) {
        const uint8_t b = next();
        if (b < 192) {
            pixels[n++] = b;
            continue;
        }
        // The low six bits are the run length, with 0 counting as 1: 197 repeats the next byte 5
        // times, 192 once.
        size_t run = (b & 63) ? (b & 63) : 1;
        const uint8_t v = next();
        // A run may cross row ends, but is cut at the last cell.
        while (run-- > 0 && n < pixels.size())
            pixels[n++] = v;
    }
    std::memset(palette, 0, 768);
    // The palette is the last 768 bytes, even where they overlap the header or pixel data. A
    // shorter file fills the front and leaves the rest zero. The shift turns 8-bit levels into the
    // DAC's 6 bits, 255 into 63.
    const size_t start = size >= 768 ? size - 768 : 0;
    for (size_t i = start; i < size; ++i)
        palette[i - start] = static_cast<uint8_t>(data[i] >> 2);
}

void check(bool ok, const char* what) {
    if (ok)
        return;
    std::fprintf(stderr, "pcx_fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    headless_install();
    console_set_capture(&console_out, &console_err);
    const char* dir = std::getenv("TMPDIR");
    // The process number keeps fuzzers running side by side from overwriting each other's file.
    input_path = std::string(dir && *dir ? dir : "/tmp") + "/pcx_fuzz_" +
                 std::to_string(static_cast<long>(getpid())) + ".pcx";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(input_path.c_str(), "wb");
    // A file that cannot be created or fully written says nothing about the reader, so the input
    // is skipped.
    if (!f)
        return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (!written)
        return 0;

    PcxImage image;
    check(read_pcx(input_path.c_str(), image) == PCX_READ, "read_pcx failed on a regular file");
    check(image.width == 512 && image.height == 512 && image.pixel_count == MAP_CELLS,
          "wrong dimensions");
    check(image.pixels.size() == static_cast<size_t>(MAP_CELLS), "wrong pixel buffer size");

    std::vector<uint8_t> pixels;
    uint8_t header[128], palette[768];
    reference_decode(data, size, pixels, header, palette);
    check(std::memcmp(image.header, header, 128) == 0, "header differs");
    check(image.pixels == pixels, "pixels differ");
    check(std::memcmp(image.palette, palette, 768) == 0, "palette differs");

    console_out.clear();
    load_external_map(image);
    uint8_t lo = 255, hi = 0;
    for (uint8_t p : pixels) {
        lo = p < lo ? p : lo;
        hi = p > hi ? p : hi;
    }
    // A flat map would divide by zero, so it takes scale 1 and all heights become 0. With lo 10
    // and hi 60 the scale is 255 / 50 = 5, and heights run from 0 to 250.
    const int scale = hi == lo ? 1 : 255 / (hi - lo);
    // Rows are mirrored: pixel 0 of a row is expected at 511.
    for (int k = 0; k < 512; ++k)
        for (int i = 0; i < 512; ++i)
            check(altitude_map[map_index(k, 511 - i)] == (pixels[k * 512 + i] - lo) * scale,
                  "height differs");
    check(lake_level <= (hi - lo) * scale, "lake level above the highest cell");
    return 0;
}
