// The external map reader and loader: run-length decoding, short files, the
// palette, the adaptive scale and lake level, and the mirrored placement.
#include "display/planar_screen.h"
#include "machine/screen.h"
#include "support/test_support.h"
#include "world/external_map.h"
#include "world/world_maps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A file of a header (its first byte 10, the rest 0), the given data, and optionally
// the palette marker and a palette whose entry k is (k, 255 - k, 4k mod 256).
Bytes pcx_file(const Bytes& data, bool with_palette = true) {
    Bytes f(128 + data.size(), 0);
    f[0] = 10;
    for (size_t i = 0; i < data.size(); ++i)
        f[128 + i] = data[i];
    if (with_palette) {
        f.push_back(12);
        for (int k = 0; k < 256; ++k) {
            f.push_back(static_cast<uint8_t>(k));
            f.push_back(static_cast<uint8_t>(255 - k));
            f.push_back(static_cast<uint8_t>(4 * k));
        }
    }
    return f;
}

// Run-length data for count pixels of one value (a whole image by default).
Bytes uniform_data(uint8_t value, int count = MAP_CELLS) {
    Bytes d;
    for (int n = 0; n < count; n += 63) {
        const int run = count - n < 63 ? count - n : 63;
        d.push_back(static_cast<uint8_t>(0xC0 | run));
        d.push_back(value);
    }
    return d;
}

PcxImage read_ok(const std::string& file) {
    PcxImage image;
    EXPECT_EQ(read_pcx(file.c_str(), image), PCX_READ);
    EXPECT_EQ(image.width, 512);
    EXPECT_EQ(image.height, 512);
    EXPECT_EQ(image.pixel_count, 262144);
    EXPECT_EQ(image.pixels.size(), 262144u);
    return image;
}

PcxImage image_of(const std::vector<uint8_t>& pixels) {
    PcxImage image{};
    image.pixels = pixels;
    image.pixel_count = MAP_CELLS;
    image.width = image.height = 512;
    return image;
}

std::string load(const PcxImage& image) {
    ConsoleCapture cap;
    load_external_map(image);
    return cap.out;
}

std::string statistics(int scale, int maximum, int minimum, int average, int lake) {
    return "\nLoading External Map...\n  Adaptive Scale  : " + std::to_string(scale) +
           "\n  Maximum Altitude: " + std::to_string(maximum) +
           "\n  Minimum Altitude: " + std::to_string(minimum) +
           "\n  Average Altitude: " + std::to_string(average) +
           "\n  Lakes Level     : " + std::to_string(lake) + "\n";
}

} // namespace

TEST(PcxReader, RunCodes) {
    struct Case {
        const char* what;
        Bytes data;
        Bytes first; // the first decoded pixels
    };
    const Case cases[] = {
        {"192 outputs the next byte once", {192, 7, 8}, {7, 8}},
        {"193 outputs it once", {193, 9, 10}, {9, 10}},
        {"191 is a plain pixel", {191, 191, 5}, {191, 191, 5}},
        {"a run of 3", {0xC3, 200, 1}, {200, 200, 200, 1}},
        {"a run value may itself be a run code", {0xC2, 0xC5, 0}, {0xC5, 0xC5, 0}},
        {"plain values", {0, 1, 190}, {0, 1, 190}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        fresh_program();
        PcxImage image = read_ok(dir.write("m.pcx", pcx_file(c.data)));
        const Bytes got(image.pixels.begin(),
                        image.pixels.begin() + static_cast<long>(c.first.size()));
        EXPECT_EQ(got, c.first) << c.what;
        // Past the data comes the palette marker 12 and then the palette itself, read as pixels.
        EXPECT_EQ(image.pixels[c.first.size()], 12) << c.what;
    }
}

TEST(PcxReader, RunsCrossRowsAndStopAtTheImageEnd) {
    fresh_program();
    TempDir dir;
    // 502 plain pixels, then a run of 63 that begins 10 pixels before the end of row 0.
    Bytes d(502, 3);
    d.push_back(0xFF);
    d.push_back(77);
    PcxImage image = read_ok(dir.write("m.pcx", pcx_file(d)));
    for (size_t i = 502; i < 512; ++i)
        EXPECT_EQ(image.pixels[i], 77) << i;
    for (size_t i = 512; i < 512 + 53; ++i)
        EXPECT_EQ(image.pixels[i], 77) << i;
    EXPECT_EQ(image.pixels[565], 12);

    // A run beyond the last pixel is cut there; the data after it is not pixels.
    Bytes full = uniform_data(40, MAP_CELLS - 4);
    full.push_back(0xFF); // 63 more where only 4 fit
    full.push_back(41);
    full.push_back(99);
    image = read_ok(dir.write("m.pcx", pcx_file(full)));
    EXPECT_EQ(image.pixels[MAP_CELLS - 5], 40);
    for (size_t i = MAP_CELLS - 4; i < MAP_CELLS; ++i)
        EXPECT_EQ(image.pixels[i], 41);
    EXPECT_EQ(image.palette[3], 1 >> 2);
    EXPECT_EQ(image.palette[3 * 200 + 1], 55 >> 2);
}

TEST(PcxReader, EarlyEndFillsWith255) {
    fresh_program();
    TempDir dir;
    // Enough data that the file is longer than a palette, then it ends.
    Bytes d(1000, 9);
    d.push_back(0xC4); // a run whose value byte is missing: the end reads as 255
    PcxImage image = read_ok(dir.write("m.pcx", pcx_file(d, false)));
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(image.pixels[i], 9);
    for (size_t i = 1000; i < MAP_CELLS; ++i)
        ASSERT_EQ(image.pixels[i], 255) << i;
    // The palette is still the file's last 768 bytes: 640 data bytes of 9 ... and the 0xC4.
    const Bytes file = pcx_file(d, false);
    for (size_t i = 0; i < 768; ++i)
        ASSERT_EQ(image.palette[i], file[file.size() - 768 + i] >> 2);
}

TEST(PcxReader, PaletteIsTheLast768BytesReduced) {
    fresh_program();
    TempDir dir;
    PcxImage image = read_ok(dir.write("m.pcx", pcx_file(uniform_data(5))));
    for (int k = 0; k < 256; ++k) {
        ASSERT_EQ(image.palette[3 * k], k >> 2);
        ASSERT_EQ(image.palette[3 * k + 1], (255 - k) >> 2);
        ASSERT_EQ(image.palette[3 * k + 2], ((4 * k) & 255) >> 2);
    }
    for (size_t i = 0; i < MAP_CELLS; ++i)
        ASSERT_EQ(image.pixels[i], 5);
    EXPECT_EQ(image.header[0], 10);
}

TEST(PcxReader, FilesShorterThanAPalette) {
    struct Case {
        size_t size;
    };
    const Case cases[] = {{0}, {1}, {100}, {128}, {129}, {500}, {767}, {768}};
    TempDir dir;
    for (const Case& c : cases) {
        fresh_program();
        Bytes f(c.size);
        // Plain pixels only (below 192) so the decoded values are easy to state.
        for (size_t i = 0; i < c.size; ++i)
            f[i] = static_cast<uint8_t>((i * 37 + 1) % 192);
        PcxImage image = read_ok(dir.write("short.pcx", f));
        for (size_t i = 0; i < 128; ++i)
            ASSERT_EQ(image.header[i], i < c.size ? f[i] : 0) << c.size << " header " << i;
        const size_t data = c.size > 128 ? c.size - 128 : 0;
        for (size_t i = 0; i < data; ++i)
            ASSERT_EQ(image.pixels[i], f[128 + i]) << c.size;
        for (size_t i = data; i < MAP_CELLS; ++i)
            ASSERT_EQ(image.pixels[i], 255) << c.size;
        // The palette holds the whole file from its start, zeros after it.
        for (size_t i = 0; i < 768; ++i)
            ASSERT_EQ(image.palette[i], i < c.size ? f[i] >> 2 : 0) << c.size << " palette " << i;
    }
}

TEST(PcxReader, MissingFileCannotOpen) {
    fresh_program();
    TempDir dir;
    PcxImage image{};
    EXPECT_EQ(read_pcx((dir.path / "absent.pcx").c_str(), image), PCX_CANT_OPEN);
    EXPECT_TRUE(image.pixels.empty());
}

TEST(PcxReader, NameMatchesWhateverTheLetterCase) {
    fresh_program();
    TempDir dir;
    dir.write("map.pcx", pcx_file(uniform_data(7)));
    PcxImage image = read_ok((dir.path / "MAP.PCX").string());
    EXPECT_EQ(image.pixels[1234], 7);
}

TEST(PcxReader, ImageWrittenByAnotherEncoder) {
    // pattern.pcx was written by ImageMagick (see make_pattern.sh); through its
    // palette every pixel shows ((x / 8) * 7 + (y / 16) * 13) & 255.
    fresh_program();
    PcxImage image = read_ok(CORVANTA_TEST_DATA "/pcx/pattern.pcx");
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const int grey = ((x / 8) * 7 + (y / 16) * 13) & 255;
            const int index = image.pixels[static_cast<size_t>(y * 512 + x)];
            ASSERT_EQ(image.palette[3 * index], grey >> 2) << x << "," << y;
        }
}

TEST(ExternalMap, ScaleLakeLevelAndStatistics) {
    struct Case {
        const char* what;
        std::vector<uint8_t> pixels;
        int scale, maximum, minimum, average, lake;
    };
    std::vector<uint8_t> every(MAP_CELLS), two(MAP_CELLS), tens(MAP_CELLS), flat(MAP_CELLS, 77);
    for (size_t i = 0; i < MAP_CELLS; ++i) {
        every[i] = static_cast<uint8_t>(i * 7 + i / 512);
        two[i] = static_cast<uint8_t>(100 + (i & 1));
        tens[i] = static_cast<uint8_t>(i % 2 ? 10 : 110); // average exactly 60
    }
    const Case cases[] = {
        {"every value", every, 1, 255, 0, 127, 127},
        {"only 100 and 101", two, 255, 101, 100, 100, 0},
        {"10 .. 110, average 60", tens, 2, 110, 10, 60, 100},
        {"one value everywhere", flat, 1, 77, 77, 77, 0},
    };
    for (const Case& c : cases) {
        fresh_program();
        const PcxImage image = image_of(c.pixels);
        EXPECT_EQ(load(image), statistics(c.scale, c.maximum, c.minimum, c.average, c.lake))
            << c.what;
        EXPECT_EQ(lake_level, c.lake) << c.what;
        for (int k = 0; k < 512; ++k)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ(altitude_map[map_index(k, 511 - i)],
                          static_cast<uint8_t>(
                              (c.pixels[static_cast<size_t>(k * 512 + i)] - c.minimum) * c.scale))
                    << c.what << " " << k << "," << i;
    }
}

TEST(ExternalMap, FirstPixelLandsInRow0Column511) {
    fresh_program();
    std::vector<uint8_t> pixels(MAP_CELLS, 0);
    pixels[0] = 255;
    pixels[513] = 128; // image row 1, column 1
    load(image_of(pixels));
    EXPECT_EQ(altitude_map[map_index(0, 511)], 255);
    EXPECT_EQ(altitude_map[map_index(1, 510)], 128);
    EXPECT_EQ(altitude_map[map_index(0, 0)], 0);
}

TEST(ExternalMap, InstallSwitchesModeAndWritesEntries0To254) {
    fresh_program();
    PcxImage image = image_of(std::vector<uint8_t>(MAP_CELLS, 0));
    for (int i = 0; i < 768; ++i)
        image.palette[i] = static_cast<uint8_t>((i * 5) % 64);
    uint8_t before[768];
    vga_dac_contents(before);
    ASSERT_EQ(bios_get_video_mode(), 0x03);
    install_map_palette(image);
    EXPECT_EQ(bios_get_video_mode(), 0x13);
    EXPECT_EQ(screen_pages.mode_to_restore, 0x03);
    uint8_t dac[768];
    vga_dac_contents(dac);
    for (int i = 0; i < 765; ++i)
        ASSERT_EQ(dac[i], image.palette[i]) << i;
    // Entry 255 keeps what the mode switch left.
    for (int i = 765; i < 768; ++i)
        EXPECT_EQ(dac[i], before[i]) << i;
}
