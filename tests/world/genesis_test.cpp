// Landscape genesis end to end: seeding, both paths' console texts and order,
// the delays, the external map's palette, and the failure exit.
#include "machine/screen.h"
#include "support/test_support.h"
#include "world/genesis.h"
#include "world/random.h"
#include "world/world_maps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A 512 x 512 PCX: row y holds the value 20 + y / 4 everywhere except its first
// pixel, 200; the palette entry k is (k, k / 2, 255 - k).
void write_map_file(const std::string& path) {
    std::vector<uint8_t> f(128, 0);
    f[0] = 10;
    for (int y = 0; y < 512; ++y) {
        // 200 is above 191, so stored plainly it would be taken as a run code; 0xC1 wraps it in a
        // run of one.
        f.push_back(0xC1);
        f.push_back(200);
        const uint8_t v = static_cast<uint8_t>(20 + y / 4);
        // 511 splits into eight runs of 63, the most that six bits can hold, and a last run of 7.
        for (int n = 511; n > 0; n -= n < 63 ? n : 63) {
            f.push_back(static_cast<uint8_t>(0xC0 | (n < 63 ? n : 63)));
            f.push_back(v);
        }
    }
    f.push_back(12);
    for (int k = 0; k < 256; ++k) {
        f.push_back(static_cast<uint8_t>(k));
        f.push_back(static_cast<uint8_t>(k / 2));
        f.push_back(static_cast<uint8_t>(255 - k));
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
}

// What one progress line prints, from its title to "done".
std::string progress_line(const char* title, const std::vector<int>& values) {
    std::string s = std::string(title) + "     0 %";
    char field[16];
    for (int v : values) {
        // Five backspaces go back over the five characters of the previous percentage, so the
        // field must stay five wide.
        std::snprintf(field, sizeof field, "\b\b\b\b\b%3d %%", v);
        s += field;
    }
    return s + "\b\b\b\b\bdone \n";
}

// Rebuilds the 508 percentages of the seven passes. A pass of step f has 512 / f rows of 512 / f
// squares, a square counts 100, and the counter runs on from pass to pass. It ends at 8,737,600,
// which the integer division by 87360 turns into exactly 100.
std::vector<int> altitude_progress() {
    std::vector<int> v;
    int32_t counter = 0;
    for (int f = 128; f > 1; f /= 2)
        for (int row = 0; row < 512 / f; ++row) {
            counter += 100 * (512 / f);
            v.push_back(counter / 87360);
        }
    return v;
}

// Rebuilds the 1,663 percentages of the shading sweeps, with integer division throughout. The
// sweeps cover 0 to 23, 24 to 46, 47 to 48 and 53 to 75; the third stops after 128 rows, which is
// why the line jumps from 48 to 53.
std::vector<int> shading_progress() {
    std::vector<int> v;
    for (int r = 0; r < 512; ++r)
        v.push_back(24 * r / 512);
    for (int r = 1; r < 512; ++r)
        v.push_back(23 * r / 512 + 24);
    for (int r = 0; r < 128; ++r)
        v.push_back(6 * r / 512 + 47);
    for (int r = 0; r < 512; ++r)
        v.push_back(23 * r / 512 + 53);
    return v;
}

// At namespace scope so that the exit handler, a lambda without captures, can set it.
int exit_code = -1;

} // namespace

TEST(Genesis, SynthesisPathConsoleSeedAndWorld) {
    fresh_program();
    TempDir dir;
    const std::string absent = (dir.path / "MAP.PCX").string();
    // The global keeps only the pointer, so the string must outlive the call to landscape_genesis.
    // No file has this name, which selects the synthesis path.
    external_map_name = absent.c_str();
    world_seed_override = 12345;
    ConsoleCapture cap;
    const int64_t t0 = headless_elapsed_ns();
    landscape_genesis();
    const std::string expected =
        std::string("\nLandscape Genesis...\n\n") + "\nNo External Map.\n\n" +
        progress_line("  Altitude map:", altitude_progress()) + "  Erosion     :   done\n" +
        "  Lakes       :   done\n" + progress_line("  Shading map :", shading_progress()) +
        "\nWorld Created !\n\n";
    EXPECT_EQ(cap.out, expected);
    EXPECT_TRUE(cap.err.empty());
    EXPECT_EQ(world_seed, 12345u);
    EXPECT_FALSE(external_palette_loaded);
    EXPECT_EQ(lake_level, 60);
    // The same world as the steps taken one by one after r250_init(12345).
    EXPECT_EQ(map_sum(altitude_map), 33275790u);
    EXPECT_EQ(map_sum(shading_map), 12224544u);
    // 300 ms for the lakes line, 400 ms after "World Created".
    EXPECT_GE(headless_elapsed_ns() - t0, 700'000'000);
    EXPECT_EQ(bios_get_video_mode(), 0x03);
}

TEST(Genesis, ClockSeedIsDrawnOnceAndDecidesTheWorld) {
    TempDir dir;
    const std::string absent = (dir.path / "MAP.PCX").string();
    struct Run {
        uint32_t seed;
        uint64_t altitude, shading;
        uint32_t rand15_after;
    };
    // Returns copies of the seeds and map sums, because the next run overwrites the globals they
    // come from.
    auto run = [&](uint32_t clock, int32_t override_seed) {
        HeadlessConfig config;
        config.calendar_seconds = clock;
        fresh_program(config);
        external_map_name = absent.c_str();
        world_seed_override = override_seed;
        ConsoleCapture cap;
        landscape_genesis();
        return Run{world_seed, map_sum(altitude_map), map_sum(shading_map), rand15_seed};
    };
    // Seeded with 1, Rand15 first gives 16838: the world seed (16838 * 32000) >> 15.
    const Run a = run(1, -1);
    // 538,816,000 / 32,768 is about 16443.4, and the shift drops the fraction.
    EXPECT_EQ(a.seed, 16443u);
    const Run b = run(1, -1);
    const Run c = run(999, 16443); // the override skips the clock
    for (const Run& r : {b, c}) {
        EXPECT_EQ(r.seed, a.seed);
        EXPECT_EQ(r.altitude, a.altitude);
        EXPECT_EQ(r.shading, a.shading); // water colours included
        // The generator must also end in the same state, so neither the clock value nor the way
        // the world seed was chosen may affect later draws.
        EXPECT_EQ(r.rand15_after, a.rand15_after);
    }
    const Run d = run(2, -1);
    EXPECT_NE(d.seed, a.seed);
    EXPECT_NE(d.altitude, a.altitude);
}

TEST(Genesis, ExternalMapPathConsolePaletteAndMaps) {
    fresh_program();
    TempDir dir;
    const std::string path = (dir.path / "MAP.PCX").string();
    write_map_file(path);
    external_map_name = path.c_str();
    world_seed_override = 7;
    // Kept to show later that palette entry 255 is left as it was.
    uint8_t dac_before[768];
    vga_dac_contents(dac_before);
    ConsoleCapture cap;
    const int64_t t0 = headless_elapsed_ns();
    landscape_genesis();
    // Each row: a 200, then 511 pixels of 20 + y / 4 (20 .. 147).
    uint64_t sum = 0;
    for (uint32_t y = 0; y < 512; ++y)
        sum += 200 + 511u * (20 + y / 4);
    // Shifting by 18 divides by the 262,144 pixels: 21,948,672 gives 83. The scale is then 255 /
    // 180 = 1 and the lake level (83 - 20) * 1 = 63.
    const int average = static_cast<int>(sum >> 18);
    const int scale = 255 / (200 - 20);
    const int lake = (average - 20) * scale;
    const std::string stats =
        "\nLoading External Map...\n  Adaptive Scale  : " + std::to_string(scale) +
        "\n  Maximum Altitude: 200\n  Minimum Altitude: 20\n  Average Altitude: " +
        std::to_string(average) + "\n  Lakes Level     : " + std::to_string(lake) + "\n";
    const std::string expected = "\nLandscape Genesis...\n\n" + stats + "done\n" +
                                 "  Erosion     :   done\n" + "  Lakes       :   done\n" +
                                 progress_line("  Shading map :", shading_progress());
    EXPECT_EQ(cap.out, expected);
    EXPECT_EQ(world_seed, 7u);
    EXPECT_EQ(lake_level, lake);
    EXPECT_TRUE(external_palette_loaded);
    // Two 300 ms pauses, no final one.
    EXPECT_GE(headless_elapsed_ns() - t0, 600'000'000);
    // The upper bound is what proves that the 400 ms pause of the synthesis path is absent here.
    EXPECT_LT(headless_elapsed_ns() - t0, 700'000'000);
    // The screen is in the planar mode with the map's entries 0..254.
    EXPECT_EQ(bios_get_video_mode(), 0x13);
    uint8_t dac[768];
    vga_dac_contents(dac);
    for (int k = 0; k < 255; ++k) {
        // The palette registers hold six bits per colour, so a file value of 200 arrives as 50.
        ASSERT_EQ(dac[3 * k], k >> 2) << k;
        ASSERT_EQ(dac[3 * k + 1], (k / 2) >> 2) << k;
        ASSERT_EQ(dac[3 * k + 2], (255 - k) >> 2) << k;
    }
    for (int i = 765; i < 768; ++i)
        EXPECT_EQ(dac[i], dac_before[i]);
    // Every cell is at least the lake level, and only land and water shades occur.
    for (int i = 0; i < MAP_CELLS; ++i) {
        ASSERT_GE(altitude_map[i], lake_level);
        const uint8_t s = shading_map[i];
        ASSERT_TRUE((s >= 1 && s <= 64) || (s >= 82 && s <= 105)) << i;
    }
}

TEST(Genesis, ImageOfOneValueMakesAFlatWorldWithoutLakes) {
    fresh_program();
    TempDir dir;
    const std::string path = (dir.path / "MAP.PCX").string();
    std::vector<uint8_t> f(128, 0);
    for (int n = 0; n < MAP_CELLS; n += 63) {
        // 262,144 is 4,161 runs of 63 and one pixel over, so the last run has length 1.
        f.push_back(static_cast<uint8_t>(0xC0 | (MAP_CELLS - n < 63 ? MAP_CELLS - n : 63)));
        f.push_back(150);
    }
    // Room for the marker and a 768-byte palette, all zero. Without it the palette would be taken
    // from the run data, since the reader uses the last 768 bytes of the file.
    f.resize(f.size() + 769, 0);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    external_map_name = path.c_str();
    ConsoleCapture cap;
    landscape_genesis();
    // Maximum and minimum are equal, so there is no range to divide 255 by and the scale is 1. The
    // lake level is the average less the minimum, 150 - 150 = 0.
    EXPECT_NE(cap.out.find("  Adaptive Scale  : 1\n  Maximum Altitude: 150\n  Minimum Altitude: "
                           "150\n  Average Altitude: 150\n  Lakes Level     : 0\n"),
              std::string::npos);
    EXPECT_EQ(lake_level, 0);
    for (int i = 0; i < MAP_CELLS; ++i) {
        ASSERT_EQ(altitude_map[i], 0) << i;
        // No height can lie below a lake level of 0, so there is no water, and level ground has
        // shade 41.
        ASSERT_EQ(shading_map[i], 41) << i;
    }
    EXPECT_TRUE(external_palette_loaded);
}

TEST(Genesis, MapFileThatCannotBeReadEndsWithExitCode1) {
    fresh_program();
    TempDir dir;
    // A directory is found under the name but cannot be read as a map. That must end the program,
    // unlike an absent name, which leads to a synthesized world.
    std::filesystem::create_directory(dir.path / "map.pcx");
    const std::string path = (dir.path / "MAP.PCX").string(); // found whatever the letter case
    external_map_name = path.c_str();
    exit_code = -1;
    platform_set_exit_handler([](int code) {
        exit_code = code;
        throw code;
    });
    ConsoleCapture cap;
    EXPECT_THROW(landscape_genesis(), int);
    // Removed before the checks so that later tests do not inherit a handler that throws.
    platform_set_exit_handler(nullptr);
    EXPECT_EQ(exit_code, 1);
    EXPECT_EQ(cap.out, "\nLandscape Genesis...\n\n\nExternal Map not loaded: can't find it !\n");
    EXPECT_EQ(bios_get_video_mode(), 0x03);
    EXPECT_FALSE(external_palette_loaded);
}

TEST(Genesis, DefaultNameIsMapPcxInTheCurrentDirectory) {
    fresh_program();
    TempDir dir;
    write_map_file((dir.path / "Map.Pcx").string());
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    EXPECT_STREQ(external_map_name, "MAP.PCX");
    ConsoleCapture cap;
    landscape_genesis();
    // Restored before the temporary directory is cleaned up, so the process is not left inside a
    // deleted directory.
    std::filesystem::current_path(before);
    EXPECT_TRUE(external_palette_loaded);
    EXPECT_NE(cap.out.find("\nLoading External Map...\n"), std::string::npos);
}

TEST(Genesis, ResetRestoresStartValues) {
    fresh_program();
    // The four values all differ from the start values, so a reset that skipped one would be
    // noticed.
    external_palette_loaded = true;
    world_seed = 5;
    world_seed_override = 9;
    external_map_name = "elsewhere.pcx";
    reset_genesis();
    EXPECT_FALSE(external_palette_loaded);
    EXPECT_EQ(world_seed, 0u);
    // -1 means no override: the seed then comes from the clock.
    EXPECT_EQ(world_seed_override, -1);
    EXPECT_STREQ(external_map_name, "MAP.PCX");
}
