// corvanta-render's high-resolution pictures: the options and their limits, and flights
// whose pictures at 320 x 200 with one sample per cell are the plain ones and whose
// flight, at any size, is the same as without the option.
#include "render/render_options.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The program name goes in first because parse_render_options takes arguments laid out as for
// main, with the options from index 1 on. The pointers in argv point into the strings of args, so
// they hold only while this call runs.
ParseResult parse(const std::vector<std::string>& args, RenderOptions& o, std::string& error) {
    std::vector<const char*> argv = {"corvanta-render"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    return parse_render_options(static_cast<int>(argv.size()), argv.data(), o, error);
}

TEST(RenderHiresOptions, ValuesAndDefaults) {
    RenderOptions o;
    std::string error;
    ASSERT_EQ(parse({"--resolution", "1440x1080", "--detail", "4", "--threads", "8"}, o, error),
              PARSE_OK)
        << error;
    EXPECT_TRUE(o.resolution.given);
    EXPECT_EQ(o.resolution.width, 1440);
    EXPECT_EQ(o.resolution.height, 1080);
    EXPECT_EQ(o.resolution.detail, 4);
    EXPECT_EQ(o.resolution.threads, 8);
    // The same options object is parsed into again. The "=" form and a capital X are taken, and
    // threads comes out as 0 although the parse before set it to 8, so values of an earlier parse
    // must not leak into a later one.
    ASSERT_EQ(parse({"--resolution=640X400"}, o, error), PARSE_OK) << error;
    EXPECT_EQ(o.resolution.width, 640);
    EXPECT_EQ(o.resolution.height, 400);
    // No --detail was given here, so the detail is worked out from the width: 640 gives 2.
    EXPECT_EQ(resolution_detail(o.resolution, 640), 2);
    EXPECT_EQ(o.resolution.threads, 0); // one per core
    EXPECT_EQ(o.resolution.aspect, HIRES_ASPECT_WIDE);
    ASSERT_EQ(parse({"--resolution", "1920x1080", "--aspect", "stretch"}, o, error), PARSE_OK)
        << error;
    EXPECT_EQ(o.resolution.aspect, HIRES_ASPECT_STRETCH);
    // An empty command line is valid and must also take back the "given" mark that the parses
    // above left set.
    ASSERT_EQ(parse({}, o, error), PARSE_OK);
    EXPECT_FALSE(o.resolution.given);
}

TEST(RenderHiresOptions, BadValuesAreRefusedWithAReason) {
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"--resolution", "63x200"}, "not WxH"},
        {{"--resolution", "7681x400"}, "not WxH"},
        {{"--resolution", "640x39"}, "not WxH"},
        {{"--resolution", "640x4321"}, "not WxH"},
        {{"--resolution", "1440"}, "not WxH"},
        {{"--resolution", "1440x"}, "not WxH"},
        {{"--resolution", "x1080"}, "not WxH"},
        {{"--resolution", "-640x400"}, "not WxH"},
        {{"--resolution", "640x400x2"}, "not WxH"},
        {{"--resolution", "native"}, "not WxH"},
        {{"--resolution", "640x400", "--detail", "0"}, "--detail"},
        {{"--resolution", "640x400", "--detail", "9"}, "--detail"},
        {{"--resolution", "640x400", "--threads", "0"}, "--threads"},
        {{"--resolution", "640x400", "--threads", "two"}, "--threads"},
        {{"--detail", "2"}, "--detail needs --resolution"},
        {{"--threads", "2"}, "--threads needs --resolution"},
        {{"--resolution", "640x400", "--aspect", "wider"}, "--aspect"},
        {{"--aspect", "stretch"}, "--aspect needs --resolution"},
        {{"--resolution", "640x400", "--png", "a.png", "--scale", "2"}, "cannot be combined"},
        {{"--resolution", "640x400", "--resolution", "640x400"}, "more than once"},
    };
    for (const auto& c : cases) {
        // Fresh options and a fresh error string for each case, so a message left by the case
        // before cannot satisfy the search for the reason. Each case needs at least two arguments,
        // since the failure text prints args[1].
        RenderOptions o;
        std::string error;
        EXPECT_EQ(parse(c.args, o, error), PARSE_ERROR) << c.args[0] << " " << c.args[1];
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

#ifdef CORVANTA_RENDER_EXE

// A flight with keys, the mouse, the map view and back, and field size changes.
const char* const FLIGHT =
    "--seed 2024 --frames 40 --press 2:a --press 4:left,left --press 8:up --press 12:m "
    "--press 16:m,f --press 20:f --press 26:g --mouse 22:500,20 --mouse 30:100,180";

// Runs the tool on FLIGHT plus the given options and returns an empty string on success or the
// tool's error output on failure, so that comparing the result with "" prints the reason. The cd
// makes relative file names in args land in dir, which must not contain a single quote.
std::string run_tool(const std::string& dir, const std::string& args) {
    const std::string command = "cd '" + dir + "' && '" CORVANTA_RENDER_EXE "' " + FLIGHT + " " +
                                args + " >/dev/null 2>err.txt";
    if (std::system(command.c_str()) != 0)
        return "failed: " + read_file(dir + "/err.txt");
    return "";
}

// Reads the raw picture of one frame. The name built here has to match the --raw patterns the runs
// are given: prefix "h" and frame 7 read h07.raw, as h%02d.raw wrote it.
std::string frame_file(const std::string& dir, const char* prefix, int frame) {
    char name[64];
    std::snprintf(name, sizeof name, "/%s%02d.raw", prefix, frame);
    return read_file(dir + name);
}

TEST(RenderHiresEndToEnd, BaseCaseIsThePlainPictureAndNoSizeChangesTheFlight) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/corvanta-hires-test-XXXXXX";
    const std::string dir = mkdtemp(name) ? name : "";
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(run_tool(dir, "--raw p%02d.raw --every 1 --trace p.jsonl"), "");
    ASSERT_EQ(run_tool(dir, "--resolution 320x200 --detail 1 --raw b%02d.raw --every 1 "
                            "--trace b.jsonl"),
              "");
    ASSERT_EQ(run_tool(dir, "--resolution 960x600 --detail 3 --threads 4 --raw h%02d.raw "
                            "--every 1 --trace h.jsonl --png h.png"),
              "");
    const std::string trace = read_file(dir + "/p.jsonl");
    // Without this check three empty or unreadable traces would compare equal and pass.
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(read_file(dir + "/b.jsonl"), trace);
    EXPECT_EQ(read_file(dir + "/h.jsonl"), trace);

    int map_frames = 0;
    // The 40 here goes with --frames 40 in FLIGHT, and --every 1 gives a file for each of those
    // frames.
    for (int f = 1; f <= 40; ++f) {
        const std::string plain = frame_file(dir, "p", f);
        // One byte per pixel: 320 * 200 = 64000. This and the size check of the high picture stop
        // the test before the loops below could index past the end of a short file.
        ASSERT_EQ(plain.size(), 64000u) << f;
        EXPECT_TRUE(frame_file(dir, "b", f) == plain) << "frame " << f;
        const std::string high = frame_file(dir, "h", f);
        ASSERT_EQ(high.size(), 960u * 600u) << f;
        // Map frames are the screen three times larger; pilot frames are not.
        bool tripled = true;
        // Pixel (x, y) of the large picture is compared with (x / 3, y / 3) of the plain one; the
        // last, (959, 599), falls on 199 * 320 + 319 = 63999. Both loops stop at the first
        // difference.
        for (int y = 0; y < 600 && tripled; ++y)
            for (int x = 0; x < 960 && tripled; ++x)
                tripled = high[y * 960 + x] == plain[(y / 3) * 320 + x / 3];
        map_frames += tripled;
    }
    // The "m" pressed at frame 12 shows from frame 13 on, and the one at 16 from frame 17. An
    // exact count also proves that the other 36 frames are not mere enlargements.
    EXPECT_EQ(map_frames, 4); // frames 13 to 16
    // The last frame as a PNG of the whole size.
    const std::string png = read_file(dir + "/h.png");
    // The height read below ends at byte 23, so the file must be longer than that.
    ASSERT_GT(png.size(), 24u);
    // PNG stores its numbers with the high byte first. Each char goes through uint8_t because a
    // signed char of 80h or more would otherwise spread its sign over the upper bits.
    const auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint8_t(png[at + 3]);
    };
    // In a PNG the width stands at bytes 16 to 19 and the height at 20 to 23, after the 8-byte
    // signature and the length and type of the first chunk.
    EXPECT_EQ(be32(16), 960u);
    EXPECT_EQ(be32(20), 600u);
    EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

#endif

} // namespace
