// corvanta-mkmap, run as a map maker runs it, its maps read back by the
// program's own reader and loader: exact heights, the orientation the map view
// shows, colours as luma, map dumps that keep their orientation, the share of
// lakes, and the palettes.
#include "outputs/dump_mark.h"
#include "outputs/heights/heights.h"
#include "outputs/state_json.h"
#include "palette/palette_set.h"
#include "render/world_dump.h"
#include "shell/program.h"
#include "support/test_support.h"
#include "world/external_map.h"
#include "world/genesis.h"
#include "world/world_maps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>

#ifdef CORVANTA_MKMAP_EXE

namespace {

using Bytes = std::vector<uint8_t>;
using Level = std::function<int(int x, int y)>;

struct ToolRun {
    int code = -1;
    std::string out, err;
};

std::string read_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The tool in `dir`, its arguments as a shell would split them.
ToolRun mkmap(const TempDir& dir, const std::string& args) {
    const std::string d = dir.path.string();
    const std::string command =
        "cd '" + d + "' && '" CORVANTA_MKMAP_EXE "' " + args + " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    ToolRun r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_text(d + "/out.txt");
    r.err = read_text(d + "/err.txt");
    return r;
}

// Binary PGM (one sample) or PPM (three) of 8 or 16 bits; sample(x, y, c).
Bytes pnm(int w, int h, int channels, int maxval, const std::function<int(int, int, int)>& sample,
          const std::string& comment = "") {
    std::string head = std::string(channels == 1 ? "P5\n" : "P6\n") +
                       (comment.empty() ? "" : "# " + comment + "\n") + std::to_string(w) + " " +
                       std::to_string(h) + "\n" + std::to_string(maxval) + "\n";
    Bytes b(head.begin(), head.end());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                const int v = sample(x, y, c);
                if (maxval > 255)
                    b.push_back(static_cast<uint8_t>(v >> 8));
                b.push_back(static_cast<uint8_t>(v & 255));
            }
    return b;
}

Bytes grey_pgm(int w, int h, const Level& level) {
    return pnm(w, h, 1, 255, [&](int x, int y, int) { return level(x, y); });
}

// A run-length PCX of `planes` planes of 8 bits (each row plane after plane),
// with a 256-entry palette when one is given.
Bytes pcx(int w, int h, int planes, const std::function<int(int, int, int)>& sample,
          const Bytes& palette = {}) {
    Bytes b(128, 0);
    b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 8;
    b[8] = static_cast<uint8_t>((w - 1) & 255), b[9] = static_cast<uint8_t>((w - 1) >> 8);
    b[10] = static_cast<uint8_t>((h - 1) & 255), b[11] = static_cast<uint8_t>((h - 1) >> 8);
    b[65] = static_cast<uint8_t>(planes);
    b[66] = static_cast<uint8_t>(w & 255), b[67] = static_cast<uint8_t>(w >> 8);
    b[68] = 1;
    for (int y = 0; y < h; ++y)
        for (int p = 0; p < planes; ++p)
            for (int x = 0; x < w; ++x) {
                const int v = sample(x, y, p);
                if (v >= 192)
                    b.push_back(0xC1);
                b.push_back(static_cast<uint8_t>(v));
            }
    if (!palette.empty()) {
        b.push_back(12);
        b.insert(b.end(), palette.begin(), palette.end());
    }
    return b;
}

// Every value 0..255, no symmetry along either axis or the diagonal.
int spanning_level(int x, int y) {
    if (x == 0 && y == 0)
        return 0;
    if (x == 511 && y == 3)
        return 255;
    return (x * 7 + y * 3 + (x * y) % 11) % 251;
}

// The program's reader and loader on a map file: the altitude map before erosion.
void load_map(const std::string& path, PcxImage& image) {
    fresh_program();
    ASSERT_EQ(read_pcx(path.c_str(), image), PCX_READ) << path;
    ConsoleCapture quiet;
    load_external_map(image);
}

uint8_t height(int x, int y) {
    return altitude_map[map_index(x, y)];
}

// The whole world creation on the map, and lake_cells as world.json counts them.
int program_lake_cells(const std::string& path) {
    fresh_program();
    external_map_name = path.c_str();
    {
        ConsoleCapture quiet;
        program_make_world();
    }
    const std::string json = world_json();
    const size_t at = json.find("\"lake_cells\":");
    EXPECT_NE(at, std::string::npos) << json;
    reset_genesis();
    return std::atoi(json.c_str() + at + 13);
}

bool exists(const TempDir& dir, const std::string& name) {
    return std::filesystem::exists(dir.path / name);
}

} // namespace

// A 512 x 512 grey image spanning 0..255 is the map itself: cell (x, y) holds the
// pixel of column x, row y, whatever the file's kind; its palette comes back whole.
TEST(Mkmap, GreyImageOfAllHeightsIsTheMapCellForCell) {
    TempDir dir;
    const auto grey = [](int x, int y, int) { return spanning_level(x, y); };
    dir.write("a.pgm", grey_pgm(512, 512, spanning_level));
    dir.write("b.pgm", pnm(512, 512, 1, 65535,
                           [](int x, int y, int) { return spanning_level(x, y) * 257; }));
    dir.write("c.ppm", pnm(512, 512, 3, 255, grey));
    dir.write("d.pcx", pcx(512, 512, 3, grey)); // 24 bits in three planes
    ToolRun r = mkmap(dir, "a.pgm a.pcx");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("a.pgm: 512 x 512, 8-bit grey PGM/PPM"), std::string::npos) << r.out;

    PcxImage image;
    load_map((dir.path / "a.pcx").string(), image);
    int wrong = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            wrong += height(x, y) != spanning_level(x, y);
    EXPECT_EQ(wrong, 0);
    Palette start;
    compute_palette(START_PALETTE, start);
    for (int i = 0; i < 768; ++i)
        ASSERT_EQ(image.palette[i], start.rgb[i] & 63) << "palette byte " << i;

    const std::string made = read_text((dir.path / "a.pcx").string());
    for (const char* other : {"b.pgm", "c.ppm", "d.pcx"}) {
        r = mkmap(dir, std::string(other) + " " + other + ".pcx");
        ASSERT_EQ(r.code, 0) << other << ": " << r.err;
        EXPECT_EQ(read_text((dir.path / (std::string(other) + ".pcx")).string()), made) << other;
    }
}

// Marks in three corners of a wide image: after stretching (or taking the centre
// square) they sit in the same corners of the map, none turned or mirrored.
TEST(Mkmap, MarksKeepTheirCornersThroughResampling) {
    TempDir dir;
    // 200 x 100: 255 top left, 128 top right, 64 bottom left, 0 elsewhere.
    dir.write("wide.pgm", grey_pgm(200, 100, [](int x, int y) {
                  if (y < 20 && x < 40)
                      return 255;
                  if (y < 20 && x >= 160)
                      return 128;
                  return y >= 80 && x < 40 ? 64 : 0;
              }));
    ToolRun r = mkmap(dir, "wide.pgm m.pcx");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("stretched to 512 x 512"), std::string::npos) << r.out;
    PcxImage image;
    load_map((dir.path / "m.pcx").string(), image);
    EXPECT_EQ(height(50, 50), 255);
    EXPECT_EQ(height(460, 50), 128);
    EXPECT_EQ(height(50, 460), 64);
    EXPECT_EQ(height(460, 460), 0);
    EXPECT_EQ(height(256, 256), 0);

    // 300 x 100 with --crop: the centre square's own top left is the map's.
    dir.write("crop.pgm", grey_pgm(300, 100, [](int x, int y) {
                  if (x < 100)
                      return 200; // outside the square: gone
                  return x < 120 && y < 20 ? 255 : 0;
              }));
    r = mkmap(dir, "--crop crop.pgm c.pcx");
    ASSERT_EQ(r.code, 0) << r.err;
    load_map((dir.path / "c.pcx").string(), image);
    EXPECT_EQ(height(40, 40), 255);
    EXPECT_EQ(height(300, 40), 0);
    EXPECT_EQ(height(40, 300), 0);
}

// Heights are what the image shows: a palette image's colours by their luma, not
// its indices; colour pixels likewise.
TEST(Mkmap, ColoursCountByTheirLuma) {
    TempDir dir;
    // Index i shows the grey 255 - i: the indices run against the heights.
    Bytes reversed;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            reversed.push_back(static_cast<uint8_t>(255 - i));
    dir.write("p.pcx", pcx(
                           512, 512, 1,
                           [](int x, int y, int) { return 255 - spanning_level(x, y); }, reversed));
    ToolRun r = mkmap(dir, "p.pcx m.pcx");
    ASSERT_EQ(r.code, 0) << r.err;
    PcxImage image;
    load_map((dir.path / "m.pcx").string(), image);
    EXPECT_EQ(height(0, 0), 0);
    EXPECT_EQ(height(511, 3), 255);
    EXPECT_EQ(height(100, 200), spanning_level(100, 200));

    // Pure red, green and blue halves of a row against black and white.
    dir.write("rgb.ppm", pnm(512, 512, 3, 255, [](int x, int y, int c) {
                  if (y < 128)
                      return 0;
                  if (y >= 384)
                      return 255;
                  return c == x / 171 ? 255 : 0;
              }));
    r = mkmap(dir, "rgb.ppm rgb.pcx");
    ASSERT_EQ(r.code, 0) << r.err;
    load_map((dir.path / "rgb.pcx").string(), image);
    EXPECT_EQ(height(50, 200), std::lround(0.2126 * 255));
    EXPECT_EQ(height(250, 200), std::lround(0.7152 * 255));
    EXPECT_EQ(height(450, 200), std::lround(0.0722 * 255));
}

// A dump of a world is map row x as image row x. Made back into a map, its mark
// keeps it that way round: the altitude map before erosion is the dump's, exactly
// where the dump spans 0..255, and in proportion where it does not.
TEST(Mkmap, MapDumpsComeBackTheWayRoundTheyWere) {
    TempDir dir;
    fresh_program();
    world_seed_override = 4711;
    {
        ConsoleCapture quiet;
        program_make_world();
    }
    std::string error;
    ASSERT_TRUE(dump_world((dir.path / "dump").string(), 4, error)) << error;
    reset_genesis();
    const std::string dumped = read_text((dir.path / "dump/altitude.pgm").string());
    const std::string head = "P5\n# " + std::string(DUMP_MARK) + "\n512 512\n255\n";
    ASSERT_EQ(dumped.substr(0, head.size()), head);
    Bytes d(dumped.begin() + static_cast<long>(head.size()), dumped.end());
    ASSERT_EQ(d.size(), 262144u);
    const auto [lo, hi] = std::minmax_element(d.begin(), d.end());
    ASSERT_LT(0, *lo); // a world's heights never reach 0 after its lakes are filled
    const int low = *lo, range = *hi - *lo;

    ToolRun r = mkmap(dir, "dump/altitude.pgm plain.pcx");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("taken as a map dump"), std::string::npos) << r.out;
    PcxImage image;
    load_map((dir.path / "plain.pcx").string(), image);
    int wrong = 0;
    for (int x = 0; x < 512; ++x)
        for (int y = 0; y < 512; ++y)
            wrong += height(x, y) != std::lround((d[x * 512 + y] - low) * 255.0 / range);
    EXPECT_EQ(wrong, 0);

    // Painted: the deepest and the highest points added, the mark left in place.
    Bytes painted(head.begin(), head.end());
    d[0] = 0;
    d[5 * 512 + 300] = 255;
    painted.insert(painted.end(), d.begin(), d.end());
    dir.write("painted.pgm", painted);
    r = mkmap(dir, "painted.pgm painted.pcx");
    ASSERT_EQ(r.code, 0) << r.err;
    load_map((dir.path / "painted.pcx").string(), image);
    wrong = 0;
    for (int x = 0; x < 512; ++x)
        for (int y = 0; y < 512; ++y)
            wrong += height(x, y) != d[x * 512 + y];
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(height(5, 300), 255);

    // An editor that drops the mark: --as-dump says it instead.
    dir.write("unmarked.pgm", grey_pgm(512, 512, [&](int x, int y) { return d[y * 512 + x]; }));
    r = mkmap(dir, "unmarked.pgm unmarked.pcx --as-dump");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_text((dir.path / "unmarked.pcx").string()),
              read_text((dir.path / "painted.pcx").string()));
}

// --water: the share of lake cells once the program has made its world of the map,
// within one point; an image with too few heights for the share says so.
TEST(Mkmap, WaterShareIsWhatTheProgramMakes) {
    TempDir dir;
    // Rolling hills, 16-bit, smaller than the map.
    dir.write("hills.pgm", pnm(384, 256, 1, 65535, [](int x, int y, int) {
                  const double v = std::sin(x * 0.031) * std::cos(y * 0.043) +
                                   0.5 * std::sin((x + 2 * y) * 0.071) +
                                   0.25 * std::cos((3 * x - y) * 0.113) + 0.0015 * x;
                  return static_cast<int>(std::lround((v + 2) / 4.6 * 65535));
              }));
    for (const double percent : {10.0, 30.0, 50.0, 75.0}) {
        char args[96];
        std::snprintf(args, sizeof args, "hills.pgm w.pcx --water %g", percent);
        const ToolRun r = mkmap(dir, args);
        ASSERT_EQ(r.code, 0) << percent << ": " << r.err;
        const int cells = program_lake_cells((dir.path / "w.pcx").string());
        const double got = 100.0 * cells / MAP_CELLS;
        EXPECT_NEAR(got, percent, 1.0);
        char said[64];
        std::snprintf(said, sizeof said, "lakes on %.1f %% of the cells", got);
        EXPECT_NE(r.out.find(said), std::string::npos) << r.out;
    }

    // Two heights only: lake is everything below the average, whatever the curve.
    dir.write("two.pgm", grey_pgm(512, 512, [](int x, int y) { return x < 100 && y < 100; }));
    const ToolRun r = mkmap(dir, "two.pgm two.pcx --water 30");
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("--water 30 cannot be met on 'two.pgm'"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(dir, "two.pcx"));
}

// --palette: each choice comes back from the file as the 6-bit values chosen.
TEST(Mkmap, PaletteComesBackAsChosen) {
    TempDir dir;
    dir.write("h.pgm", grey_pgm(64, 64, [](int x, int y) { return (x + y) * 2; }));
    Bytes dac(768);
    for (int i = 0; i < 768; ++i)
        dac[i] = static_cast<uint8_t>((i * 7) % 64);
    dir.write("dac.bin", dac);
    for (const std::string choice : {"0", "1", "2", "3", "4", "5", "grey", "dac.bin"}) {
        ToolRun r = mkmap(dir, "h.pgm m.pcx --palette " + choice);
        ASSERT_EQ(r.code, 0) << choice << ": " << r.err;
        PcxImage image;
        load_map((dir.path / "m.pcx").string(), image);
        Bytes want(768);
        if (choice == "dac.bin") {
            want = dac;
        } else if (choice == "grey") {
            for (int k = 0; k < 256; ++k)
                want[3 * k] = want[3 * k + 1] = want[3 * k + 2] =
                    static_cast<uint8_t>(k == 0    ? 48
                                         : k <= 64 ? k - 1
                                                   : k >> 2);
        } else {
            Palette p;
            compute_palette(choice[0] - '0', p);
            for (int i = 0; i < 768; ++i)
                want[i] = p.rgb[i] & 63;
        }
        EXPECT_EQ(Bytes(image.palette, image.palette + 768), want) << choice;
    }
    dac[100] = 64;
    dir.write("eight-bit.bin", dac);
    dir.write("short.bin", Bytes(767, 1));
    for (const char* bad : {"eight-bit.bin", "short.bin", "7", "no-such.bin"}) {
        const ToolRun r = mkmap(dir, std::string("h.pgm bad.pcx --palette ") + bad);
        EXPECT_EQ(r.code, 2) << bad;
        EXPECT_NE(r.err.find("--palette"), std::string::npos) << r.err;
        EXPECT_FALSE(exists(dir, "bad.pcx")) << bad;
    }
}

// PGM of every maxval, binary and text: a ramp 0..maxval gives heights
// v * 255 / maxval, rounded, whatever the maxval.
TEST(Mkmap, PnmOfAnyMaxvalIsReadExactly) {
    TempDir dir;
    for (const int maxval : {1, 2, 3, 7, 100, 255, 256, 1100, 2047, 65535})
        for (const bool text : {false, true}) {
            const auto level = [maxval](int x) { return (x * maxval + 255) / 511; };
            if (text) {
                std::string t = "P2\n512 512\n" + std::to_string(maxval) + "\n";
                for (int y = 0; y < 512; ++y)
                    for (int x = 0; x < 512; ++x)
                        t += std::to_string(level(x)) + (x == 511 ? "\n" : " ");
                dir.write("m.pgm", Bytes(t.begin(), t.end()));
            } else {
                dir.write("m.pgm",
                          pnm(512, 512, 1, maxval, [&](int x, int, int) { return level(x); }));
            }
            const std::string what = std::to_string(maxval) + (text ? " text" : " binary");
            const ToolRun r = mkmap(dir, "m.pgm m.pcx");
            ASSERT_EQ(r.code, 0) << what << ": " << r.err;
            EXPECT_NE(r.out.find("heights 0 to " + std::to_string(maxval)), std::string::npos)
                << what << ": " << r.out;
            PcxImage image;
            load_map((dir.path / "m.pcx").string(), image);
            int wrong = 0;
            for (int x = 0; x < 512; ++x)
                wrong += height(x, 77) != std::lround(level(x) * 255.0 / maxval);
            EXPECT_EQ(wrong, 0) << what;
        }
}

bool have_gdal_tools() {
    return std::system("command -v gdal_translate >/dev/null 2>&1") == 0;
}

// An Esri ASCII grid, row 0 the northern one.
std::string ascii_grid(int w, int h, const std::function<std::string(int, int)>& value,
                       const std::string& nodata) {
    std::string t = "ncols " + std::to_string(w) + "\nnrows " + std::to_string(h) +
                    "\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
    if (!nodata.empty())
        t += "NODATA_value " + nodata + "\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t += value(x, y) + (x == w - 1 ? "\n" : " ");
    return t;
}

void gdal_translate(const TempDir& dir, const std::string& args) {
    const std::string command =
        "cd '" + dir.path.string() + "' && gdal_translate -q " + args + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << args;
}

bool in_hole(int x, int y) {
    return x >= 100 && x < 110 && y >= 200 && y < 210;
}

// Signed heights with a hole of no data, in every type a raster may hold: each
// gives the map its data describes (the lowest to 0, the highest to 255, north
// up), the hole filled from its edge, and says what it read.
TEST(Mkmap, ElevationRastersGiveTheMapTheirDataDescribes) {
    if (!have_gdal_tools())
        GTEST_SKIP() << "no gdal_translate";
    TempDir dir;
    const auto v = [](int x, int y) { return -1000 + 4 * x + y; }; // -1000..1555
    const auto grid = [&](const std::function<std::string(int, int)>& value,
                          const std::string& nodata) {
        const std::string t = ascii_grid(512, 512, value, nodata);
        return Bytes(t.begin(), t.end());
    };
    dir.write("signed.asc",
              grid([&](int x, int y) { return in_hole(x, y) ? "-32768" : std::to_string(v(x, y)); },
                   "-32768"));
    // Eighths are exact in a float: the same heights, scaled.
    dir.write("float.asc", grid(
                               [&](int x, int y) {
                                   char t[32];
                                   std::snprintf(t, sizeof t, "%.3f", v(x, y) / 8.0);
                                   return in_hole(x, y) ? std::string("-9999") : std::string(t);
                               },
                               "-9999"));
    dir.write(
        "unsigned.asc",
        grid([&](int x, int y) { return in_hole(x, y) ? "65535" : std::to_string(v(x, y) + 1000); },
             "65535"));
    gdal_translate(dir, "-ot Int16 signed.asc s16.tif");
    gdal_translate(dir, "-ot Int32 signed.asc s32.tif");
    gdal_translate(dir, "-ot Float32 float.asc f32.tif");
    gdal_translate(dir, "-ot Float64 float.asc f64.tif");
    gdal_translate(dir, "-ot UInt16 unsigned.asc u16.tif");
    struct Case {
        const char *file, *kind, *range;
    };
    const Case cases[] = {
        {"signed.asc", "32-bit signed Esri ASCII grid", "heights -1000 to 1555"},
        {"s16.tif", "16-bit signed GeoTIFF", "heights -1000 to 1555"},
        {"s32.tif", "32-bit signed GeoTIFF", "heights -1000 to 1555"},
        {"f32.tif", "32-bit float GeoTIFF", "heights -125 to 194.375"},
        {"f64.tif", "64-bit float GeoTIFF", "heights -125 to 194.375"},
        {"u16.tif", "16-bit GeoTIFF", "heights 0 to 2555"},
    };
    Bytes first;
    for (const Case& c : cases) {
        const ToolRun r = mkmap(dir, std::string(c.file) + " m.pcx");
        ASSERT_EQ(r.code, 0) << c.file << ": " << r.err;
        EXPECT_NE(r.out.find(std::string(c.file) + ": 512 x 512, " + c.kind), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(std::string(c.range) + ", 100 cells without data"), std::string::npos)
            << r.out;
        PcxImage image;
        load_map((dir.path / "m.pcx").string(), image);
        int wrong = 0, hole_outside = 0;
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) {
                if (!in_hole(x, y)) {
                    wrong += height(x, y) != std::lround((v(x, y) + 1000) * 255.0 / 2555);
                    continue;
                }
                // Filled from the hole's edge: within the heights around it.
                hole_outside += height(x, y) < std::lround((v(99, 199) + 1000) * 255.0 / 2555) ||
                                height(x, y) > std::lround((v(110, 210) + 1000) * 255.0 / 2555);
            }
        EXPECT_EQ(wrong, 0) << c.file;
        EXPECT_EQ(hole_outside, 0) << c.file;
        const Bytes made(altitude_map, altitude_map + MAP_CELLS);
        if (first.empty())
            first = made;
        EXPECT_EQ(made, first) << c.file << " gives another map than " << cases[0].file;
    }
    // --nodata lake: the hole becomes the lowest ground.
    const ToolRun r = mkmap(dir, "s16.tif m.pcx --nodata lake");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("100 cells without data (made the lowest ground)"), std::string::npos)
        << r.out;
    PcxImage image;
    load_map((dir.path / "m.pcx").string(), image);
    EXPECT_EQ(height(105, 205), 0);
}

// An SRTM tile (rows north to south, big-endian signed 16 bits, named by its
// corner): north-east high ground ends up at the map's top right.
TEST(Mkmap, SrtmTileIsReadNorthUp) {
    if (!have_gdal_tools())
        GTEST_SKIP() << "no gdal_translate";
    TempDir dir;
    const std::string t = "ncols 2\nnrows 2\nxllcorner 6\nyllcorner 45\ncellsize 0.5\n"
                          "-20 900\n-20 -20\n";
    dir.write("corner.asc", Bytes(t.begin(), t.end()));
    gdal_translate(dir, "-of SRTMHGT -ot Int16 -outsize 1201 1201 -a_ullr 5.9995833 46.0004167 "
                        "7.0004167 44.9995833 corner.asc N45E006.hgt");
    const ToolRun r = mkmap(dir, "N45E006.hgt m.pcx");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("N45E006.hgt: 1201 x 1201, 16-bit signed SRTM HGT"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("heights -20 m to 900 m"), std::string::npos) << r.out;
    PcxImage image;
    load_map((dir.path / "m.pcx").string(), image);
    EXPECT_EQ(height(511, 0), 255);
    EXPECT_EQ(height(0, 511), 0);
    EXPECT_EQ(height(0, 0), 0);
}

// Heights in the data's units: --sea-level puts the lakes on the cells below
// it, --range clips what lies outside and counts it.
TEST(Mkmap, SeaLevelAndRangeAreInTheDataUnits) {
    TempDir dir;
    // -100..300 m across, a quarter of the columns below 0.
    const auto metres = [](int x) { return -100.0 + 400.0 * x / 511; };
    dir.write("slope.asc", [&] {
        const std::string t = ascii_grid(
            512, 512, [&](int x, int y) { return std::to_string(metres(x) + (y % 7) * 0.01); }, "");
        return Bytes(t.begin(), t.end());
    }());
    ToolRun r = mkmap(dir, "slope.asc sea.pcx --sea-level 0");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("25.0 % of the cells lie below it"), std::string::npos) << r.out;
    const int lakes = program_lake_cells((dir.path / "sea.pcx").string());
    EXPECT_NEAR(100.0 * lakes / MAP_CELLS, 25.0, 1.0);
    char said[64];
    std::snprintf(said, sizeof said, "lakes on %.1f %%", 100.0 * lakes / MAP_CELLS);
    EXPECT_NE(r.out.find(said), std::string::npos) << r.out;

    r = mkmap(dir, "slope.asc high.pcx --sea-level 400");
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("--sea-level 400 on 'slope.asc': the heights run from -100"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(exists(dir, "high.pcx"));

    r = mkmap(dir, "slope.asc range.pcx --range 0:200");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("--range 0:200: 65536 map cells below clipped to 0, 65536 above to 255"),
              std::string::npos)
        << r.out;
    PcxImage image;
    load_map((dir.path / "range.pcx").string(), image);
    EXPECT_EQ(height(0, 9), 0);
    EXPECT_EQ(height(511, 9), 255);
    EXPECT_EQ(height(200, 0), std::lround(metres(200) * 255 / 200));
}

// --fit pad keeps a wide image's shape, the rest at its lowest height; --seamless
// leaves no step across the seams larger than the steps inside.
TEST(Mkmap, PaddingAndSeams) {
    TempDir dir;
    dir.write("wide.pgm", grey_pgm(512, 256, [](int x, int y) { return 100 + (x + y) % 101; }));
    ToolRun r = mkmap(dir, "wide.pgm pad.pcx --fit pad");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("padded to 512 x 512"), std::string::npos) << r.out;
    PcxImage image;
    load_map((dir.path / "pad.pcx").string(), image);
    EXPECT_EQ(height(300, 0), 0);
    EXPECT_EQ(height(300, 127), 0);
    EXPECT_EQ(height(300, 511), 0);
    EXPECT_EQ(height(0, 128), 0);     // the image's own lowest, (0, 0)
    EXPECT_EQ(height(100, 128), 255); // its highest, level 200
    EXPECT_EQ(height(0, 129), std::lround(255.0 / 100));

    // A slope up across and down: a cliff at both seams unless blended.
    dir.write("slope.pgm", grey_pgm(512, 512, [](int x, int y) { return (x + (511 - y)) / 4; }));
    struct Steps {
        int across_x = 0, across_y = 0, inside = 0;
    };
    const auto steps = [&](const std::string& map) {
        load_map((dir.path / map).string(), image);
        Steps s;
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) {
                const int h = height(x, y);
                const int right = std::abs(h - height((x + 1) & 511, y));
                const int down = std::abs(h - height(x, (y + 1) & 511));
                (x == 511 ? s.across_x : s.inside) =
                    std::max(x == 511 ? s.across_x : s.inside, right);
                (y == 511 ? s.across_y : s.inside) =
                    std::max(y == 511 ? s.across_y : s.inside, down);
            }
        return s;
    };
    r = mkmap(dir, "slope.pgm plain.pcx");
    ASSERT_EQ(r.code, 0) << r.err;
    const Steps plain = steps("plain.pcx");
    EXPECT_GT(plain.across_x, plain.inside); // the fault blending mends
    for (const char* band : {"8", "64"}) {
        r = mkmap(dir, std::string("slope.pgm seamless.pcx --seamless ") + band);
        ASSERT_EQ(r.code, 0) << r.err;
        const Steps s = steps("seamless.pcx");
        EXPECT_LE(s.across_x, s.inside) << band;
        EXPECT_LE(s.across_y, s.inside) << band;
    }
}

// A colour ramp image as the palette: the land shades take its colours from
// left to right; every other entry is the program's first palette.
TEST(Mkmap, ColourRampBecomesTheLandShades) {
    TempDir dir;
    dir.write("h.pgm", grey_pgm(64, 64, [](int x, int y) { return (x + y) * 2; }));
    dir.write("ramp.ppm", pnm(3, 2, 3, 255, [](int x, int, int c) { return c == x ? 255 : 0; }));
    const ToolRun r = mkmap(dir, "h.pgm m.pcx --palette ramp.ppm");
    ASSERT_EQ(r.code, 0) << r.err;
    PcxImage image;
    load_map((dir.path / "m.pcx").string(), image);
    const auto entry = [&](int k) {
        return Bytes(image.palette + 3 * k, image.palette + 3 * k + 3);
    };
    EXPECT_EQ(entry(1), (Bytes{63, 0, 0}));
    EXPECT_EQ(entry(64), (Bytes{0, 0, 63}));
    EXPECT_GT(entry(32)[1], 55);
    Palette start;
    compute_palette(START_PALETTE, start);
    for (int k : {0, 65, 90, 200})
        EXPECT_EQ(entry(k), (Bytes{static_cast<uint8_t>(start.rgb[3 * k] & 63),
                                   static_cast<uint8_t>(start.rgb[3 * k + 1] & 63),
                                   static_cast<uint8_t>(start.rgb[3 * k + 2] & 63)}))
            << k;
}

// The library on its own, as the page calls it: levels in (NaN for no data),
// a checked file out, whose cells are the heights it says; and the outcomes
// that make nothing.
TEST(HeightsLibrary, LevelsInMapFileOut) {
    LevelGrid grid;
    grid.width = grid.height = 512;
    grid.levels.resize(MAP_PIXELS);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            grid.levels[static_cast<size_t>(y * 512 + x)] =
                static_cast<float>(10.0 * spanning_level(x, y) - 300);
    grid.levels[5 * 512 + 7] = NAN;
    MapRequest request;
    MadeMap map;
    std::string why;
    ASSERT_EQ(make_map(grid, request, map, why), MapOutcome::made) << why;
    EXPECT_EQ(map.holes, 1);
    EXPECT_EQ(map.data.low, -300);
    EXPECT_EQ(map.data.high, 2250);
    TempDir dir;
    dir.write("m.pcx", map.file);
    PcxImage image;
    load_map((dir.path / "m.pcx").string(), image);
    int wrong = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            wrong += map.view[static_cast<size_t>(y * 512 + x)] != height(x, y);
            if (!(x == 7 && y == 5))
                wrong += height(x, y) != spanning_level(x, y);
        }
    EXPECT_EQ(wrong, 0);

    std::fill(grid.levels.begin(), grid.levels.end(), NAN);
    EXPECT_EQ(make_map(grid, request, map, why), MapOutcome::no_data);
    grid.levels.assign(MAP_PIXELS, 1.0f);
    grid.levels[0] = 2.0f;
    request.water = WaterRule::sea_level;
    request.sea_level = 5;
    EXPECT_EQ(make_map(grid, request, map, why), MapOutcome::bad_request);
    EXPECT_TRUE(map.file.empty());
}

// The page's way: a picture's RGBA pixels through the library give the very
// file the tool makes of the same picture.
TEST(HeightsLibrary, RgbaPixelsGiveTheToolsMap) {
    TempDir dir;
    const auto sample = [](int x, int y, int c) { return (x * (c + 1) + y * (3 - c) * 2) % 256; };
    dir.write("c.ppm", pnm(300, 200, 3, 255, sample));
    const ToolRun r = mkmap(dir, "c.ppm tool.pcx");
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            rgba.insert(rgba.end(), {static_cast<uint8_t>(sample(x, y, 0)),
                                     static_cast<uint8_t>(sample(x, y, 1)),
                                     static_cast<uint8_t>(sample(x, y, 2)), 255});
    MapRequest request;
    MadeMap map;
    std::string why;
    ASSERT_EQ(make_map(levels_from_rgba8(rgba.data(), 300, 200), request, map, why),
              MapOutcome::made)
        << why;
    const std::string made = read_text((dir.path / "tool.pcx").string());
    EXPECT_EQ(Bytes(made.begin(), made.end()), map.file);
}

#endif
