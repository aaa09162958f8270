// corvanta-render: its option parser, its names and pictures, its all-or-nothing
// files, and a scripted flight run by the tool that must match, frame for
// frame and state for state, the same flight driven here through the headless host.
#include "machine/screen.h"
#include "outputs/frame_writer.h"
#include "outputs/output_files.h"
#include "outputs/pictures.h"
#include "palette/palette_set.h"
#include "render/frame_names.h"
#include "render/render_options.h"
#include "shell/commands.h"
#include "shell/flight_state.h"
#include "shell/program.h"
#include "support/test_support.h"
#include "views/view_state.h"
#include "world/genesis.h"
#include "world/random.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// args is taken by value, so the strings that argv points into stay alive until
// parse_render_options returns. The first entry stands in the program name's place, and the parser
// starts after it.
ParseResult parse(std::vector<std::string> args, RenderOptions& o, std::string& error) {
    std::vector<const char*> argv = {"corvanta-render"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    return parse_render_options(static_cast<int>(argv.size()), argv.data(), o, error);
}

// mkdtemp replaces the six X characters in place, so the template has to be a writable array and
// not a pointer to a literal. A failure comes back as an empty string, which callers must check
// before they build paths from it.
std::string make_temp_dir() {
    char name[] = "/tmp/corvanta-render-test-XXXXXX";
    const char* made = mkdtemp(name);
    return made ? made : "";
}

// An empty name, as make_temp_dir gives on failure, removes nothing. The name goes to the shell
// inside single quotes, so it must not hold one itself. A failed removal is recorded without
// ending the test.
void remove_tree(const std::string& dir) {
    if (dir.empty())
        return;
    const std::string command = "rm -rf '" + dir + "'";
    if (std::system(command.c_str()) != 0)
        ADD_FAILURE() << "could not remove " << dir;
}

// Only the two entries for the directory itself and its parent are left out. Other names that
// start with a dot are kept, so a hidden temporary would show up in the comparisons below. A
// directory that cannot be opened gives an empty set, and the set makes the order of readdir
// irrelevant.
std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

} // namespace

TEST(RenderOptions, ValuesLandInTheirFields) {
    RenderOptions o;
    std::string error;
    // The list mixes the two ways to give a value, "--time=V" and "--seed V", and includes values
    // that start with a minus sign or contain one, which must not be taken for options. Most
    // numbers sit at an end of their range: 4294967295 is the largest 32-bit unsigned value and
    // -2147483648 the smallest signed one.
    ASSERT_EQ(parse({"--seed",
                     "31999",
                     "--time=4294967295",
                     "--map",
                     "hills.pcx",
                     "--frames",
                     "70",
                     "--camera",
                     "0,1048575,-5,3599",
                     "--speed",
                     "-2147483648",
                     "--field",
                     "192",
                     "--no-autopilot",
                     "--gravity",
                     "--map-view",
                     "--palette",
                     "0",
                     "--press",
                     "3:a,+,esc",
                     "--press",
                     "3:up",
                     "--mouse",
                     "5:639,199",
                     "--raw",
                     "f%04d.raw",
                     "--png",
                     "p.png",
                     "--scale",
                     "2",
                     "--every",
                     "7",
                     "--dac",
                     "d.bin",
                     "--state",
                     "s.json",
                     "--trace",
                     "t.jsonl",
                     "--dump-maps",
                     "maps"},
                    o, error),
              PARSE_OK)
        << error;
    EXPECT_EQ(o.seed, 31999);
    EXPECT_TRUE(o.time_given);
    EXPECT_EQ(o.time_seconds, 4294967295u);
    EXPECT_EQ(o.map_file, "hills.pcx");
    EXPECT_EQ(o.frames, 70u);
    EXPECT_TRUE(o.camera_given);
    EXPECT_EQ(o.cam_x, 0);
    EXPECT_EQ(o.cam_y, 1048575);
    EXPECT_EQ(o.cam_z, -5);
    EXPECT_EQ(o.heading, 3599);
    EXPECT_TRUE(o.speed_given);
    EXPECT_EQ(o.speed, INT32_MIN);
    EXPECT_EQ(o.field_size, 192);
    EXPECT_TRUE(o.no_autopilot && o.gravity && o.map_view);
    EXPECT_EQ(o.palette, 0);
    // Both presses name frame 3, and they stay two entries in the order given rather than being
    // merged. The size is asserted before indexing, because reading past the end of the vector
    // would be undefined.
    ASSERT_EQ(o.presses.size(), 2u);
    EXPECT_EQ(o.presses[0].frame, 3u);
    ASSERT_EQ(o.presses[0].keys.size(), 3u);
    // A named key such as esc becomes an ordinary code, 27, while up in the second press is marked
    // extended.
    EXPECT_EQ(o.presses[0].keys[2].code, 27);
    EXPECT_TRUE(o.presses[1].keys[0].extended);
    ASSERT_EQ(o.mice.size(), 1u);
    EXPECT_EQ(o.mice[0].frame, 5u);
    EXPECT_EQ(o.mice[0].x, 639);
    EXPECT_EQ(o.mice[0].y, 199);
    EXPECT_EQ(o.raw, "f%04d.raw");
    EXPECT_EQ(o.scale, 2);
    EXPECT_EQ(o.every, 7u);
    EXPECT_EQ(o.dump_maps, "maps");

    // The defaults leave the program's own start values alone.
    ASSERT_EQ(parse({}, o, error), PARSE_OK);
    // The same o still held the values parsed above, so these checks also show that a parse resets
    // it first: seed goes from 31999 back to -1. The value -1 can mean "not given" because valid
    // seeds start at 0.
    EXPECT_EQ(o.seed, -1);
    EXPECT_FALSE(o.time_given);
    EXPECT_EQ(o.frames, 1u);
    EXPECT_FALSE(o.camera_given || o.speed_given || o.no_autopilot || o.gravity || o.map_view);
    EXPECT_EQ(o.field_size, 0);
    // Palette 0 is a real choice, as the first parse shows, so the unset value has to be -1 here,
    // while field_size and scale can use 0.
    EXPECT_EQ(o.palette, -1);
    EXPECT_EQ(o.scale, 0);

    // Help is reported even when a valid option comes before it.
    EXPECT_EQ(parse({"--frames", "2", "--help"}, o, error), PARSE_HELP);
    EXPECT_EQ(parse({"-h"}, o, error), PARSE_HELP);
}

TEST(RenderOptions, BadOptionsAndValuesAreRefusedWithAReason) {
    struct Case {
        std::vector<std::string> args;
        const char* reason; // a piece of the message
    };
    // Many of these cases sit one step past a value accepted in the test above: 32000 after 31999,
    // 1048576 after 1048575, 3600 after 3599, 640 after 639 and 200 after 199. Numbers must use up
    // their whole text, so "12x", " 5" and the empty string fail. Twenty nines exceed even 64
    // bits, so they must be refused and not wrapped into range.
    const Case cases[] = {
        {{"--seed", "32000"}, "0..31999"},
        {{"--seed", "-1"}, "0..31999"},
        {{"--seed", "12x"}, "--seed"},
        {{"--seed", ""}, "--seed"},
        {{"--seed", " 5"}, "--seed"},
        {{"--seed", "1", "--seed", "2"}, "more than once"},
        {{"--seed"}, "needs a value"},
        {{"--time", "4294967296"}, "--time"},
        {{"--frames", "0"}, "--frames"},
        {{"--frames", "99999999999999999999"}, "--frames"},
        {{"--camera", "1,2,3"}, "X,Y,Z,H"},
        {{"--camera", "1048576,0,0,0"}, "--camera X"},
        {{"--camera", "0,0,0,3600"}, "--camera H"},
        {{"--camera", "0,-1,0,0"}, "--camera Y"},
        {{"--speed", "2147483648"}, "--speed"},
        {{"--field", "100"}, "64, 128, 192, 256"},
        {{"--field", "320"}, "64, 128, 192, 256"},
        {{"--palette", "6"}, "0..5"},
        {{"--press", "a"}, "F:KEYS"},
        {{"--press", "0:a"}, "F:KEYS"},
        {{"--press", "2:"}, "no keys"},
        {{"--press", "2:a,"}, "separating comma"},
        {{"--press", "2:home"}, "unknown key 'home'"},
        {{"--press", "2:\t"}, "printable"},
        {{"--mouse", "1:640,0"}, "--mouse X"},
        {{"--mouse", "1:0,200"}, "--mouse Y"},
        {{"--mouse", "1:5"}, "F:X,Y"},
        {{"--scale", "2"}, "--scale needs --png"},
        {{"--png", "a.png", "--scale", "0"}, "--scale"},
        {{"--raw", "a.raw", "--every", "2"}, "%d"},
        {{"--raw", "f%d_%d.raw"}, "more than one"},
        {{"--png", "f%s.png"}, "a % must start"},
        {{"--raw", "100%"}, "a % must start"},
        {{"--raw", ""}, "needs a file name"},
        {{"--dump-maps", ""}, "needs a directory"},
        {{"--gravity=1"}, "takes no value"},
        {{"--replay", "f.flight", "--seed", "3"}, "--seed does not apply to --replay"},
        {{"--replay", "f.flight", "--press", "2:a"}, "--press does not apply to --replay"},
        {{"--replay", "f.flight", "--record", "f.flight"}, "cannot overwrite"},
        {{"--record", "-"}, "--record needs a file"},
        {{"--video", "v.avi"}, "must end in .mp4, .webm or .mkv"},
        {{"--video", "mp4"}, "must end in .mp4"},
        {{"--state", "-", "--trace", "-"}, "only one output can go to standard output"},
        {{"--dump-maps", "-"}, "needs a directory"},
        {{"--fly"}, "unknown option '--fly'"},
        {{"frames"}, "unexpected argument 'frames'"},
    };
    // Each case gets new options and a new message, so nothing left by one refusal can satisfy the
    // next.
    for (const Case& c : cases) {
        RenderOptions o;
        std::string error;
        std::string shown;
        for (const std::string& a : c.args)
            shown += a + " ";
        EXPECT_EQ(parse(c.args, o, error), PARSE_ERROR) << shown;
        // Only a piece of the message is compared, so the wording around it can change. The piece
        // still proves that the refusal came for the intended reason and not for some other one.
        EXPECT_NE(error.find(c.reason), std::string::npos) << shown << "-> " << error;
    }
}

TEST(RenderOptions, KeyListsGiveTheBufferCodes) {
    struct Case {
        const char* text;
        std::vector<int> codes; // a negative value is 0 then that scan code
    };
    // A comma is both the separator and a key, so its place decides. In "a,,,b" the first comma
    // separates, the second is the key and the third separates again, which gives a, comma, b. In
    // "a,," the last one is the key, whereas the "2:a," refused above ends in a separator with no
    // key after it. Key names ignore case, but single characters keep theirs.
    const Case cases[] = {
        {"a", {'a'}},
        {"A,+,-", {'A', '+', '-'}},
        {"esc,up,down,left,right,center", {27, -0x48, -0x50, -0x4B, -0x4D, -0x4C}},
        {"UP,Centre", {-0x48, -0x4C}},
        {",", {','}},
        {",,a", {',', 'a'}},
        {"a,,", {'a', ','}},
        {"a,,,b", {'a', ',', 'b'}},
        {" ,~", {' ', '~'}},
        {"e,s,c", {'e', 's', 'c'}},
        {"a,comma,b", {'a', ',', 'b'}},
        {"COMMA,,", {',', ','}},
    };
    for (const Case& c : cases) {
        std::vector<ScriptKey> keys;
        std::string error;
        ASSERT_TRUE(parse_key_list(c.text, keys, error)) << c.text << ": " << error;
        std::vector<int> got;
        // The sign folds the extended flag into one integer, so a list of plain codes can be
        // compared at once: up, scan code 0x48, becomes -0x48.
        for (const ScriptKey& k : keys)
            got.push_back(k.extended ? -k.code : k.code);
        EXPECT_EQ(got, c.codes) << c.text;
    }
}

TEST(RenderNames, FrameNumbersFillTheirField) {
    struct Case {
        const char* pattern;
        uint32_t frame;
        const char* name;
        bool numbered;
    };
    // The width is a minimum and never cuts the number: "%02d" with 1234 gives all four digits. A
    // doubled percent sign gives one literal sign and does not count as a number, so "100%%.png"
    // is not numbered and names the same file for any frame.
    const Case cases[] = {
        {"f%d.raw", 7, "f7.raw", true},
        {"frames/%05d.png", 42, "frames/00042.png", true},
        {"%3d", 5, "  5", true},
        {"%02d", 1234, "1234", true},
        {"a%%d%d", 9, "a%d9", true},
        {"shot.png", 3, "shot.png", false},
        {"100%%.png", 3, "100%.png", false},
    };
    for (const Case& c : cases) {
        bool numbered = false;
        std::string error;
        ASSERT_TRUE(check_frame_pattern(c.pattern, numbered, error)) << c.pattern << ": " << error;
        EXPECT_EQ(numbered, c.numbered) << c.pattern;
        EXPECT_EQ(frame_file_name(c.pattern, c.frame), c.name) << c.pattern;
    }
}

TEST(RenderPictures, ScaledPicturesAreFourToThreeWithEveryRowShown) {
    for (int k = 1; k <= 4; ++k) {
        // Counts how many output rows show each of the 200 source rows.
        std::vector<int> shown(200, 0);
        int previous = 0;
        for (int r = 0; r < 240 * k; ++r) {
            const int s = scaled_source_row(r, 240 * k);
            // Source rows may repeat but not step back. Together with the upper limit this also
            // keeps the index into shown in range, since previous starts at 0; both are assertions
            // for that reason.
            ASSERT_GE(s, previous) << "rows go back at " << r;
            ASSERT_LT(s, 200);
            ++shown[s];
            previous = s;
        }
        EXPECT_EQ(scaled_source_row(0, 240 * k), 0);
        EXPECT_EQ(scaled_source_row(240 * k - 1, 240 * k), 199);
        // Each source row is shown 1.2 K times, rounded one way or the other.
        for (int s = 0; s < 200; ++s) {
            // The two limits are 1.2 K rounded down and up. For k = 1 a row is shown once or
            // twice, and for k = 4, where the exact value is 4.8, four or five times. The lower
            // limit is at least 1, so no source row can be dropped.
            EXPECT_GE(shown[s], (6 * k) / 5) << "k " << k << " row " << s;
            EXPECT_LE(shown[s], (6 * k + 4) / 5) << "k " << k << " row " << s;
        }
    }
}

TEST(RenderPictures, PngDecodesToThePicture) {
    RgbPicture picture;
    picture.width = 17;
    picture.height = 5;
    // The picture has 255 bytes, and because 37 is odd the products are all different modulo 256.
    // A swapped channel or a shifted row therefore cannot decode to the same bytes.
    for (int i = 0; i < 17 * 5 * 3; ++i)
        picture.rgb.push_back(static_cast<uint8_t>(i * 37));
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(encode_png(picture, png, error)) << error;

    png_image image;
    // libpng's simplified reader needs the structure cleared and its version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    EXPECT_EQ(image.width, 17u);
    EXPECT_EQ(image.height, 5u);
    // The format must be set before PNG_IMAGE_SIZE is used, because the buffer size is worked out
    // from it. The row stride of 0 passed below means rows packed without gaps, which is how the
    // picture stores them.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
    EXPECT_EQ(back, picture.rgb);
}

namespace {

// A screen of every index in changing places and a DAC of every 6-bit value.
ScreenFrame test_screen() {
    ScreenFrame f;
    // Along a row the index grows by 7 modulo 256, and 7 is odd, so the first 256 columns hold
    // every index once. Each row starts 3 higher: column 1 of row 1 holds 7 + 3 = 10. A wrong row
    // or column thus changes the picture.
    for (int i = 0; i < PICTURE_PIXELS; ++i)
        f.indices[i] = static_cast<uint8_t>((i % 320) * 7 + (i / 320) * 3);
    // Steps of 5 modulo 64 visit all 64 values before repeating; entry 13, for example, holds 65 &
    // 63 = 1.
    for (int i = 0; i < 768; ++i)
        f.dac[i] = static_cast<uint8_t>((i * 5) & 63);
    return f;
}

// Gives an empty vector when the bytes are not a readable PNG. If the header cannot be read, w and
// h are left alone, so callers should set them first.
std::vector<uint8_t> decode_png_rgb(const std::string& bytes, unsigned& w, unsigned& h) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    w = image.width;
    h = image.height;
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return {};
    return rgb;
}

// The frame's picture pixel by pixel: scale 0 as it is, scale K 320K x 240K with output
// pixel (x, r) showing screen pixel (x / K, (2r + 1) * 200 / 480K) through the DAC.
RgbPicture literal_picture(const ScreenFrame& frame, int scale) {
    RgbPicture p;
    // Scale 0 has no enlargement, so k becomes 1 to keep the width and the column division valid;
    // the height and the row formula test scale itself.
    const int k = scale < 1 ? 1 : scale;
    p.width = 320 * k;
    p.height = scale < 1 ? 200 : 240 * k;
    for (int r = 0; r < p.height; ++r)
        for (int x = 0; x < p.width; ++x) {
            // Samples at the middle of each output row. At scale 1, rows 2 and 3 give 1000 / 480 =
            // 2 and 1400 / 480 = 2, so screen row 2 is shown twice. The last row, 239, gives 95800
            // / 480 = 199 and stays inside the screen.
            const int row = scale < 1 ? r : (2 * r + 1) * 200 / (480 * k);
            const uint8_t* c =
                frame.dac + 3 * frame.indices[static_cast<size_t>(row * 320 + x / k)];
            // Widens 6 bits to 8 by repeating the top two bits at the bottom, so 0 stays 0 and 63
            // becomes 252 | 3 = 255. A plain shift would leave full brightness at 252.
            for (int i = 0; i < 3; ++i)
                p.rgb.push_back(static_cast<uint8_t>((c[i] << 2) | (c[i] >> 4)));
        }
    return p;
}

} // namespace

TEST(RenderPictures, PalettePicturesAndVideoRowsAreTheRgbPicture) {
    const ScreenFrame frame = test_screen();
    // Covers the unscaled 200-row picture, the smallest stretched one and a larger enlargement.
    // Both output paths are held against the slow pixel-by-pixel picture, so they cannot agree
    // with each other and both be wrong unnoticed.
    for (int scale : {0, 1, 3}) {
        const RgbPicture want = literal_picture(frame, scale);
        IndexedPicture indexed;
        screen_indexed_picture(frame, scale, indexed);
        std::vector<uint8_t> png;
        std::string error;
        ASSERT_TRUE(encode_indexed_png(indexed, png, error)) << error;
        unsigned w = 0, h = 0;
        const std::vector<uint8_t> back = decode_png_rgb(std::string(png.begin(), png.end()), w, h);
        EXPECT_EQ(static_cast<int>(w), want.width) << "scale " << scale;
        EXPECT_EQ(static_cast<int>(h), want.height) << "scale " << scale;
        EXPECT_TRUE(back == want.rgb) << "the palette PNG differs at scale " << scale;
        // screen_rgb_rows fills memory that the caller supplies, so the buffer must have its full
        // size before the call.
        std::vector<uint8_t> rows(want.rgb.size());
        screen_rgb_rows(frame, scale, rows.data());
        EXPECT_TRUE(rows == want.rgb) << "the video rows differ at scale " << scale;
    }
}

TEST(RenderFiles, FramesWrittenOnWorkersAreTheFramesAndAFailureStopsThem) {
    const std::string dir = make_temp_dir();
    ASSERT_FALSE(dir.empty());
    ScreenFrame frame = test_screen();
    frame_writer_start(3);
    for (int n = 0; n < 40; ++n) {
        // The change adds up: frame n has its first n + 1 pixels at 255. None of these 40 pixels
        // held 255 at the start, so every frame differs from the one before it.
        frame.indices[n] = 255; // every frame its own
        FrameJob job;
        job.name = dir + "/f" + std::to_string(n) + (n % 2 ? ".png" : ".raw");
        job.png = n % 2 == 1;
        // Even frames are raw. Of the PNG frames, 1, 5, 9 and so on are written at scale 2, and 3,
        // 7, 11 and so on unscaled, so neighbouring jobs differ in kind and cost.
        job.scale = n % 4 == 1 ? 2 : 0;
        // The job carries its own copy, because frame is changed again in the next round while
        // earlier jobs may still be waiting to be written.
        job.frame = frame;
        ASSERT_TRUE(frame_writer_submit(job));
    }
    std::string error;
    // The files may be read only after this call has returned, since until then frames can still
    // be on their way to disk.
    ASSERT_TRUE(frame_writer_finish(error)) << error;
    EXPECT_EQ(entries(dir).size(), 40u);
    // Starts from the same screen and repeats the same growing change, so at step n frame equals
    // what was submitted as job n. Skipping a step would put all later comparisons out.
    frame = test_screen();
    for (int n = 0; n < 40; ++n) {
        frame.indices[n] = 255;
        const std::string bytes =
            read_file(dir + "/f" + std::to_string(n) + (n % 2 ? ".png" : ".raw"));
        if (n % 2 == 0) {
            // A raw file holds just the palette indices, without the DAC.
            EXPECT_EQ(bytes, std::string(frame.indices.begin(), frame.indices.end())) << n;
            continue;
        }
        IndexedPicture picture;
        screen_indexed_picture(frame, n % 4 == 1 ? 2 : 0, picture);
        std::vector<uint8_t> png;
        ASSERT_TRUE(encode_indexed_png(picture, png, error));
        EXPECT_TRUE(bytes == std::string(png.begin(), png.end())) << "frame " << n;
    }

    // A frame that cannot be written: reported once, and the rest are refused.
    frame_writer_start(2);
    FrameJob bad;
    bad.name = dir + "/none/f.raw";
    bad.frame = frame;
    // Submitting succeeds although the directory does not exist, because the failure only arises
    // when the file is written.
    EXPECT_TRUE(frame_writer_submit(bad));
    // Waits up to about five seconds, in steps of a millisecond, for the failure to become known.
    // Without the wait the next submit could come before the failed write and be accepted.
    for (int wait = 0; wait < 5000 && !frame_writer_failed(); ++wait)
        usleep(1000);
    FrameJob after;
    after.name = dir + "/after.raw";
    after.frame = frame;
    EXPECT_FALSE(frame_writer_submit(after)) << "a frame is taken after a failed write";
    // The failure is handed over here, with the name of the file that could not be written.
    EXPECT_FALSE(frame_writer_finish(error));
    EXPECT_NE(error.find("none/f.raw"), std::string::npos) << error;
    EXPECT_EQ(entries(dir).count("after.raw"), 0u);
    remove_tree(dir);
}

TEST(RenderFiles, TargetsAreRegularFilesLinksAreFollowedAndDashIsStandardOutput) {
    const std::string dir = make_temp_dir();
    ASSERT_FALSE(dir.empty());
    std::string error;
    struct Case {
        std::string path;
        bool ready;
        const char* piece;
    };
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0666), 0);
    // The target is relative to the link's own directory and does not exist yet; the write of
    // real.bin below makes the link valid. The other link keeps pointing into a missing directory.
    ASSERT_EQ(symlink("real.bin", (dir + "/link.bin").c_str()), 0);
    ASSERT_EQ(symlink("none/x.bin", (dir + "/dangling.bin").c_str()), 0);
    ASSERT_TRUE(write_file_atomically(dir + "/real.bin", "old", 3, error)) << error;
    // 255 bytes is the longest file name common Linux file systems accept, so these two names sit
    // on either side of the limit.
    const std::string longest(255, 'L'), too_long(256, 'L');
    const Case cases[] = {
        {"-", true, ""},
        {dir + "/new.bin", true, ""},
        {dir + "/real.bin", true, ""},
        {dir + "/link.bin", true, ""},
        {dir + "/" + longest, true, ""},
        {dir + "/" + too_long, false, ""},
        {"/dev/null", false, "it is a device"},
        {dir + "/fifo", false, "it is a pipe"},
        {dir, false, "it is a directory"},
        {dir + "/dangling.bin", false, "symbolic link to a missing file"},
        {dir + "/none/x.bin", false, "no directory"},
        {"", false, "empty"},
    };
    for (const Case& c : cases) {
        // Clears the message of the case before. An empty piece is found in any text, so those
        // cases test only the yes or no answer.
        error.clear();
        EXPECT_EQ(output_directory_ready(c.path, error), c.ready) << c.path << ": " << error;
        EXPECT_NE(error.find(c.piece), std::string::npos) << c.path << ": " << error;
    }
    // Writing through the link replaces its target and keeps the link.
    ASSERT_TRUE(write_file_atomically(dir + "/link.bin", "new", 3, error)) << error;
    EXPECT_EQ(read_file(dir + "/real.bin"), "new");
    struct stat st;
    // lstat looks at the link itself; stat would follow it and report the regular file behind it.
    ASSERT_EQ(lstat((dir + "/link.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // The longest name is written, and no temporary is ever longer than a name may be.
    ASSERT_TRUE(write_file_atomically(dir + "/" + longest, "x", 1, error)) << error;
    // The second write goes over an existing file with the longest name, so replacing is covered
    // as well as creating.
    ASSERT_TRUE(write_file_atomically(dir + "/" + longest, "y", 1, error)) << error;
    EXPECT_EQ(read_file(dir + "/" + longest), "y");
    // A pipe is refused even when it appears after the check.
    EXPECT_FALSE(write_file_atomically(dir + "/fifo", "x", 1, error));
    EXPECT_NE(error.find("it is a pipe"), std::string::npos) << error;

    // "-" writes to the descriptor the tool gave for standard output.
    int fds[2];
    // A pipe lets the test read back what was sent to "-". The few bytes written fit in its
    // buffer, so writing everything first and reading later in one thread does not block.
    ASSERT_EQ(pipe(fds), 0);
    const int saved = standard_output_descriptor();
    set_standard_output_descriptor(fds[1]);
    EXPECT_TRUE(write_file_atomically("-", "to stdout", 9, error)) << error;
    // The streaming functions take the same "-", and their text must follow that of the whole-file
    // write on the same descriptor.
    StreamingOutput trace;
    ASSERT_TRUE(streaming_open(trace, "-", error));
    EXPECT_TRUE(streaming_append(trace, std::string("+more"), error));
    EXPECT_TRUE(streaming_commit(trace, error));
    // The old descriptor is put back before the pipe is closed, so the setting never names a
    // closed descriptor. Closing the write end also means that a read with no data would return at
    // once instead of waiting.
    set_standard_output_descriptor(saved);
    close(fds[1]);
    char got[64] = {};
    // One read returns both writes, 9 + 5 = 14 bytes, as they are already in the pipe. The zeroed
    // buffer leaves a terminator for the string comparison.
    EXPECT_EQ(read(fds[0], got, sizeof got), 14);
    EXPECT_STREQ(got, "to stdout+more");
    close(fds[0]);

    // new.bin and the overlong name are missing from this set: they were only checked, and the
    // check must not create anything.
    EXPECT_EQ(entries(dir),
              (std::set<std::string>{"fifo", "link.bin", "dangling.bin", "real.bin", longest}))
        << "no temporaries may stay behind";
    remove_tree(dir);
}

TEST(RenderFiles, OutputsAreCompleteOrAbsent) {
    const std::string dir = make_temp_dir();
    ASSERT_FALSE(dir.empty());
    std::string error;

    // A new file, then one put over an old one: never a mix of the two.
    ASSERT_TRUE(write_file_atomically(dir + "/a.bin", "12345", 5, error)) << error;
    EXPECT_EQ(read_file(dir + "/a.bin"), "12345");
    ASSERT_TRUE(write_file_atomically(dir + "/a.bin", "xy", 2, error)) << error;
    // The second content is shorter than the first, so any bytes left over from "12345" would show
    // here.
    EXPECT_EQ(read_file(dir + "/a.bin"), "xy");

    // A missing directory: refused before the run, and nothing made if tried anyway.
    EXPECT_FALSE(output_directory_ready(dir + "/none/b.bin", error));
    EXPECT_NE(error.find("no directory"), std::string::npos) << error;
    EXPECT_FALSE(write_file_atomically(dir + "/none/b.bin", "1", 1, error));
    EXPECT_FALSE(output_directory_ready(dir, error)); // a directory is no file name
    // A directory in the way of the rename: the temporary goes again.
    ASSERT_EQ(mkdir((dir + "/c.bin").c_str(), 0777), 0);
    EXPECT_FALSE(write_file_atomically(dir + "/c.bin", "1", 1, error));

    // A file built over a run shows up only when committed.
    StreamingOutput trace;
    ASSERT_TRUE(streaming_open(trace, dir + "/t.jsonl", error)) << error;
    ASSERT_TRUE(streaming_append(trace, "{}\n", error));
    // Text already appended must not be visible under the final name before the commit.
    EXPECT_EQ(entries(dir).count("t.jsonl"), 0u);
    ASSERT_TRUE(streaming_append(trace, "{}\n", error));
    ASSERT_TRUE(streaming_commit(trace, error)) << error;
    EXPECT_EQ(read_file(dir + "/t.jsonl"), "{}\n{}\n");
    StreamingOutput cut;
    ASSERT_TRUE(streaming_open(cut, dir + "/u.jsonl", error));
    ASSERT_TRUE(streaming_append(cut, "{}\n", error));
    // Abandoning drops both the text and its temporary; the listing at the end of the test
    // contains neither.
    streaming_abandon(cut);

    // The dump directory may be missing as long as its parent takes it.
    const std::vector<std::string> names = {"x.pgm", "y.json"};
    // The check accepts maps without creating it, as the final listing confirms. A missing parent
    // is refused, and so is a.bin, which exists but is a regular file.
    EXPECT_TRUE(dump_directory_ready(dir + "/maps", names, error)) << error;
    EXPECT_FALSE(dump_directory_ready(dir + "/none/maps", names, error));
    EXPECT_FALSE(dump_directory_ready(dir + "/a.bin", names, error));
    // Every name in it is checked before any is written: c.bin is a directory.
    EXPECT_FALSE(dump_directory_ready(dir, {"a.bin", "c.bin"}, error));
    EXPECT_NE(error.find("'" + dir + "/c.bin': it is a directory"), std::string::npos) << error;

    EXPECT_EQ(entries(dir), (std::set<std::string>{"a.bin", "c.bin", "t.jsonl"}))
        << "no temporaries may stay behind";
    remove_tree(dir);
}

#ifdef CORVANTA_RENDER_EXE

namespace {

// The flight both sides fly: keys, the mouse, view and palette changes.
constexpr int32_t FLIGHT_SEED = 2024;
constexpr uint32_t FLIGHT_FRAMES = 48;
// This text and FLIGHT_SCRIPT describe the same flight and must be changed together: every --press
// and --mouse here has an entry there under the same frame number. The seed and the frame count
// likewise repeat FLIGHT_SEED and FLIGHT_FRAMES.
const char* const FLIGHT_ARGS =
    "--seed 2024 --frames 48 --press 2:a --press 4:+,+,+ --press 6:left,left "
    "--press 9:up --press 12:m --press 16:p --press 18:f --press 20:M "
    "--press 24:center --press 26:c --press 28:r,s --press 31:g --press 35:J,x "
    "--press 40:right,A --mouse 30:500,20 --mouse 38:100,180";

struct Step {
    std::vector<int> keys; // a negative value is 0 then that scan code
    // -1 means that the step leaves the mouse alone; on_retrace moves it only when mouse_x is 0 or
    // more.
    int mouse_x = -1, mouse_y = -1;
};
const std::map<uint32_t, Step> FLIGHT_SCRIPT = {
    {2, {{'a'}}},    {4, {{'+', '+', '+'}}}, {6, {{-0x4B, -0x4B}}}, {9, {{-0x48}}},
    {12, {{'m'}}},   {16, {{'p'}}},          {18, {{'f'}}},         {20, {{'M'}}},
    {24, {{-0x4C}}}, {26, {{'c'}}},          {28, {{'r', 's'}}},    {30, {{}, 500, 20}},
    {31, {{'g'}}},   {35, {{'J', 'x'}}},     {38, {{}, 100, 180}},  {40, {{-0x4D, 'A'}}},
};

// What the flight in this process showed and held, with frame n stored at index n - 1. The last
// two vectors get their full size here because record_pass has them filled through bare pointers.
struct Recorded {
    std::vector<std::string> frames; // displayed indices per frame
    std::vector<std::map<std::string, std::string>> states;
    std::vector<uint8_t> last_dac = std::vector<uint8_t>(768);
    std::vector<uint32_t> last_rgb = std::vector<uint32_t>(PICTURE_PIXELS);
};
// Shared by record_pass, which fills it, and the test, which resets it before the flight and reads
// it afterwards.
Recorded recorded;

// Feeds the script in by retrace number, so each step happens once, at its exact frame. Frames
// without an entry pass with no input, and a step for the mouse alone presses an empty key list.
void on_retrace(uint32_t n) {
    const auto it = FLIGHT_SCRIPT.find(n);
    if (it == FLIGHT_SCRIPT.end())
        return;
    press_script_keys(it->second.keys);
    if (it->second.mouse_x >= 0)
        headless_set_mouse(it->second.mouse_x, it->second.mouse_y);
}

// Spells the value as JSON does, so it can be compared as text with what the tool wrote.
std::string flag(bool b) {
    return b ? "true" : "false";
}

void record_pass() {
    recorded.frames.push_back(displayed_indices());
    // The test compares these maps whole with the tool's JSON, so the names, the set of fields and
    // the way each value is written must all agree. A field added to the tool's state needs an
    // entry here too.
    recorded.states.push_back({
        {"frame_count", std::to_string(frame_count)},
        {"cam_x", std::to_string(view.cam_x)},
        {"cam_y", std::to_string(view.cam_y)},
        {"cam_z", std::to_string(view.cam_z)},
        {"heading", std::to_string(view.heading)},
        {"speed", std::to_string(flight.speed)},
        {"climb_rate", std::to_string(flight.climb_rate)},
        {"turn_rate", std::to_string(flight.turn_rate)},
        {"palette_selection", std::to_string(flight.palette_selection)},
        {"autopilot_on", flag(flight.autopilot_on)},
        {"gravity_on", flag(flight.gravity_on)},
        {"map_view_on", flag(flight.map_view_on)},
        {"field_size", std::to_string(view.field_size)},
        {"half_field", std::to_string(view.half_field)},
        {"mouse_moved", flag(flight.mouse_moved)},
        {"rand15_seed", std::to_string(rand15_seed)},
    });
    // At the last frame this asks the program to stop and takes the DAC and the colours while that
    // frame is still on display, to match the tool's --dac and --png files.
    if (frame_count == FLIGHT_FRAMES) {
        flight.quit_requested = true;
        vga_dac_contents(recorded.last_dac.data());
        vga_displayed_rgb(recorded.last_rgb.data());
    }
}

// A flat JSON object of numbers and true/false: key -> the value as written.
bool parse_flat_json(const std::string& line, std::map<std::string, std::string>& out) {
    out.clear();
    size_t i = 0;
    if (line.empty() || line[i++] != '{')
        return false;
    while (i < line.size() && line[i] != '}') {
        if (line[i] != '"')
            return false;
        const size_t close = line.find('"', i + 1);
        // The position after the closing quote is checked against the length before it is read, so
        // a line cut off behind a key is refused.
        if (close == std::string::npos || close + 1 >= line.size() || line[close + 1] != ':')
            return false;
        const std::string key = line.substr(i + 1, close - i - 1);
        // The value starts after the colon. In {"a":1,"b":true} the first key closes at 3, the
        // value starts at 5 and ends at the comma at 6, and the next key is looked for at 7.
        size_t end = close + 2;
        while (end < line.size() && line[end] != ',' && line[end] != '}')
            ++end;
        const std::string value = line.substr(close + 2, end - close - 2);
        // emplace reports a key that is already present, so a repeated field makes the line
        // invalid instead of being silently ignored.
        if (value.empty() || !out.emplace(key, value).second)
            return false;
        i = end < line.size() && line[end] == ',' ? end + 1 : end;
    }
    // The closing brace must be the last character. A line without one leaves i at the end and
    // fails, as does anything after the brace, even a newline.
    return i + 1 == line.size();
}

} // namespace

TEST(RenderEndToEnd, ToolFlightMatchesTheSameFlightInProcess) {
    const std::string dir = make_temp_dir();
    ASSERT_FALSE(dir.empty());
    // Run in an empty directory, so no MAP.PCX is found.
    const std::string command = "cd '" + dir + "' && '" CORVANTA_RENDER_EXE "' " + FLIGHT_ARGS +
                                " --raw f%03d.raw --every 1 --trace trace.jsonl --state state.json"
                                " --dac dac.bin --png last.png >out.txt 2>err.txt";
    // When the tool fails, its error output becomes the message, since nothing after this could be
    // compared.
    ASSERT_EQ(std::system(command.c_str()), 0) << read_file(dir + "/err.txt");

    HeadlessConfig config;
    config.mouse_available = true;
    fresh_program(config);
    // The path lies in a directory that does not exist, so this flight finds no map file either
    // and both sides build their world from the seed. The string is a named local because the
    // pointer taken from it must stay valid during the run.
    const std::string no_map = dir + "/no-such-dir/MAP.PCX";
    external_map_name = no_map.c_str();
    world_seed_override = FLIGHT_SEED;
    headless_on_retrace(on_retrace);
    recorded = Recorded{};
    {
        // The inner block limits the capture to the flight itself, so the checks after it print
        // normally.
        ConsoleCapture quiet;
        ASSERT_EQ(run_program_observed(nullptr, record_pass), 0);
    }
    ASSERT_EQ(recorded.frames.size(), FLIGHT_FRAMES);

    std::ifstream trace(dir + "/trace.jsonl");
    std::string line;
    std::set<std::string> distinct_frames;
    for (uint32_t f = 1; f <= FLIGHT_FRAMES; ++f) {
        char name[32];
        // Gives the names the tool makes from f%03d.raw: frame 7 is f007.raw.
        std::snprintf(name, sizeof name, "/f%03u.raw", f);
        const std::string frame = read_file(dir + name);
        ASSERT_EQ(frame.size(), static_cast<size_t>(PICTURE_PIXELS)) << name;
        // Comparing inside EXPECT_TRUE keeps a difference to one short message instead of printing
        // whole frames.
        EXPECT_TRUE(frame == recorded.frames[f - 1]) << "frame " << f << " differs";
        distinct_frames.insert(frame);

        ASSERT_TRUE(std::getline(trace, line)) << "trace ends before frame " << f;
        std::map<std::string, std::string> state;
        ASSERT_TRUE(parse_flat_json(line, state)) << line;
        // Comparing the maps whole also catches a field that only one side has.
        EXPECT_EQ(state, recorded.states[f - 1]) << "frame " << f;
    }
    // Together with the missing f049.raw below, this shows that the tool stops exactly after the
    // last frame.
    EXPECT_FALSE(std::getline(trace, line)) << "a trace line after the last frame";
    EXPECT_EQ(entries(dir).count("f049.raw"), 0u);

    std::string last = read_file(dir + "/state.json");
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back(), '\n');
    // The file ends in a newline, which parse_flat_json would refuse, so it is taken off first.
    last.pop_back();
    std::map<std::string, std::string> state;
    ASSERT_TRUE(parse_flat_json(last, state)) << last;
    EXPECT_EQ(state, recorded.states.back());

    const std::string dac = read_file(dir + "/dac.bin");
    EXPECT_EQ(std::vector<uint8_t>(dac.begin(), dac.end()), recorded.last_dac);

    const std::string png = read_file(dir + "/last.png");
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    // Without --scale the picture keeps the screen's own 320 by 200 size.
    ASSERT_EQ(image.width, 320u);
    ASSERT_EQ(image.height, 200u);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    // Differing pixels are counted, so a bad picture gives one failure with a number rather than
    // thousands. The recorded colours hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to
    // 7.
    int wrong = 0;
    for (int i = 0; i < PICTURE_PIXELS; ++i) {
        const uint32_t c = recorded.last_rgb[i];
        wrong += rgb[3 * i] != ((c >> 16) & 255) || rgb[3 * i + 1] != ((c >> 8) & 255) ||
                 rgb[3 * i + 2] != (c & 255);
    }
    EXPECT_EQ(wrong, 0);

    // The flight is a real one: the picture changes and shows more than one colour.
    EXPECT_GT(distinct_frames.size(), FLIGHT_FRAMES / 2);
    const std::string& middle = recorded.frames[FLIGHT_FRAMES / 2];
    EXPECT_GT(std::set<char>(middle.begin(), middle.end()).size(), 8u);
    // The script reached the program: the keys and the mouse left their marks.
    EXPECT_EQ(state["autopilot_on"], "true"); // off at 2, on again at 40
    EXPECT_EQ(state["gravity_on"], "true");
    EXPECT_EQ(state["field_size"], "192");
    // Index 2 is frame 3, the one after the key a was pressed at frame 2.
    EXPECT_EQ(recorded.states[2]["autopilot_on"], "false");
    // Index 3 is frame 4, where + is pressed three times. All three must count within that one
    // frame, each changing the speed by minus one SPEED_STEP.
    EXPECT_EQ(std::stoi(recorded.states[3]["speed"]) - std::stoi(recorded.states[2]["speed"]),
              -3 * SPEED_STEP);
    EXPECT_EQ(recorded.states[29]["mouse_moved"], "true");
    remove_tree(dir);
}

#endif
