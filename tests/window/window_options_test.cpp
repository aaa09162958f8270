// corvanta's command line.
#include "hosts/window_config.h"
#include "hosts/window_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs the command-line parser, the settings file and the gamepad mapping on small inputs and
// checks the results field by field. The parsing tests go through this helper, which takes its
// list by value, puts the program's name at index 0 as argv has it, and passes on count and
// pointers. A test then reads three things: the returned code, the options and the error text. The
// options are not reset on the way, so a test can fill them from settings first and let the
// arguments override them.
WindowParse parse(std::vector<const char*> args, WindowOptions& o, std::string& error) {
    args.insert(args.begin(), "corvanta");
    return parse_window_options(static_cast<int>(args.size()), args.data(), o, error);
}

TEST(WindowOptions, NoOptionsIsTheProgramItself) {
    WindowOptions o;
    std::string error;
    EXPECT_EQ(parse({}, o, error), WINDOW_RUN);
    // -1 lies outside the accepted 0..31999, so it can stand for no seed given.
    EXPECT_EQ(o.seed, -1);
    EXPECT_TRUE(o.map_file.empty());
    EXPECT_FALSE(o.fullscreen);
    EXPECT_EQ(o.width, 960);
    EXPECT_EQ(o.height, 720);
    EXPECT_EQ(o.scaling, SCALING_SHARP);
    EXPECT_TRUE(o.state_file.empty());
}

TEST(WindowOptions, ValuesAreTaken) {
    WindowOptions o;
    std::string error;
    // Values come both as the next argument and after an equals sign; the two forms may be mixed
    // in one command line.
    ASSERT_EQ(parse({"--seed", "777", "--map=alps.pcx", "--fullscreen", "--window", "640x480",
                     "--scaling", "pixel", "--state", "s.json"},
                    o, error),
              WINDOW_RUN)
        << error;
    EXPECT_EQ(o.seed, 777);
    EXPECT_EQ(o.map_file, "alps.pcx");
    EXPECT_TRUE(o.fullscreen);
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 480);
    EXPECT_EQ(o.scaling, SCALING_PIXEL);
    EXPECT_EQ(o.state_file, "s.json");
    WindowOptions smooth;
    // The first two arguments are good, so the refusal must come from --seed_: a name that merely
    // begins like a known option does not count as that option.
    EXPECT_EQ(parse({"--scaling=smooth", "--seed=0", "--seed_"}, smooth, error), WINDOW_BAD_USAGE);
    // The same object is parsed into again with another --seed. A repeat is refused within one
    // command line, not across calls.
    EXPECT_EQ(parse({"--scaling=smooth", "--seed=31999"}, smooth, error), WINDOW_RUN);
    EXPECT_EQ(smooth.scaling, SCALING_SMOOTH);
    EXPECT_EQ(smooth.seed, 31999);
    WindowOptions hires;
    ASSERT_EQ(parse({"--resolution", "native", "--threads=2"}, hires, error), WINDOW_RUN) << error;
    EXPECT_TRUE(hires.resolution.given);
    EXPECT_TRUE(hires.resolution.native);
    EXPECT_EQ(hires.resolution.threads, 2);
    WindowOptions flights;
    // A replay may be given together with --map and --record, whereas the refusal table below
    // turns down --seed beside it.
    ASSERT_EQ(parse({"--record", "out.flight", "--replay=in.flight", "--map", "hills.pcx"}, flights,
                    error),
              WINDOW_RUN)
        << error;
    EXPECT_EQ(flights.record_file, "out.flight");
    EXPECT_EQ(flights.replay_file, "in.flight");
}

TEST(WindowOptions, HelpAndVersionWinOverTheRest) {
    WindowOptions o;
    std::string error;
    EXPECT_EQ(parse({"--seed", "1", "--help"}, o, error), WINDOW_HELP);
    EXPECT_EQ(parse({"-h"}, o, error), WINDOW_HELP);
    EXPECT_EQ(parse({"--version"}, o, error), WINDOW_VERSION);
    const std::string usage = window_usage();
    for (const char* name :
         {"--seed N", "--map FILE", "--fullscreen", "--window WxH", "--scaling MODE",
          "--state FILE", "--record FILE", "--replay FILE", "--help", "--version", "F12"})
        EXPECT_NE(usage.find(name), std::string::npos) << name;
}

// The rows pair a bad command line with a piece of its message. In the row with -1 the range is
// reported, not a missing value, so an argument that starts with a dash is still taken as the
// seed's value. 32000 is the first number past the upper limit.
TEST(WindowOptions, BadOptionsAndValuesAreRefused) {
    struct Case {
        std::vector<const char*> args;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"flight"}, "unexpected argument 'flight'"},
        {{"--seed"}, "--seed needs a value"},
        {{"--seed", "32000"}, "0..31999"},
        {{"--seed", "-1"}, "0..31999"},
        {{"--seed", "12x"}, "0..31999"},
        {{"--seed", "1", "--seed", "2"}, "more than once"},
        {{"--window", "640"}, "WIDTHxHEIGHT"},
        {{"--window", "0x480"}, "WIDTHxHEIGHT"},
        {{"--window", "640x99999"}, "WIDTHxHEIGHT"},
        {{"--scaling", "blurry"}, "sharp, pixel or smooth"},
        {{"--fullscreen=yes"}, "takes no value"},
        {{"--map="}, "--map needs a file name"},
        {{"--state", ""}, "--state needs a file name"},
        {{"--detail", "3"}, "--detail needs --resolution"},
        {{"--resolution", "10x10"}, "--resolution"},
        {{"--record", ""}, "--record needs a file name"},
        {{"--replay="}, "--replay needs a file name"},
        {{"--replay", "f.flight", "--seed", "4"}, "--seed does not apply to --replay"},
    };
    for (const Case& c : cases) {
        WindowOptions o;
        std::string error;
        EXPECT_EQ(parse(c.args, o, error), WINDOW_BAD_USAGE) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

} // namespace

namespace {

// Winning over other options does not excuse a faulty command line: a value on --help, a stray
// argument or an unknown name after it still gives the usage error.
TEST(WindowOptions, HelpAndVersionTakeNothingElse) {
    std::string error;
    struct Case {
        std::vector<const char*> args;
        WindowParse expected;
    } cases[] = {
        {{"--help"}, WINDOW_HELP},
        {{"--seed", "3", "--version"}, WINDOW_VERSION},
        {{"--help=1"}, WINDOW_BAD_USAGE},
        {{"--version", "extra"}, WINDOW_BAD_USAGE},
        {{"--help", "--bogus"}, WINDOW_BAD_USAGE},
        {{"--config", "c.conf", "--no-config"}, WINDOW_BAD_USAGE},
    };
    for (const Case& c : cases) {
        WindowOptions o;
        EXPECT_EQ(parse(c.args, o, error), c.expected) << c.args[0];
    }
}

// The settings file's values are the starting point; the command line wins over them.
TEST(WindowOptions, OptionsWinOverTheSettingsFile) {
    WindowConfig c;
    c.width = 800;
    c.height = 600;
    c.scaling = SCALING_PIXEL;
    c.resolution = "native";
    c.detail = "3";
    WindowOptions o;
    window_config_apply(c, o);
    std::string error;
    // The resolution is replaced but the file's detail of 3 stays with it, since a field the
    // command line does not name keeps its value.
    ASSERT_EQ(parse({"--window", "640x480", "--resolution", "1440x1080"}, o, error), WINDOW_RUN)
        << error;
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.scaling, SCALING_PIXEL);
    EXPECT_FALSE(o.resolution.native);
    EXPECT_EQ(o.resolution.width, 1440);
    EXPECT_EQ(o.resolution.detail, 3);
    WindowOptions off;
    window_config_apply(c, off);
    // off cancels the file's native resolution, and the detail still set in the file does not make
    // that an error.
    ASSERT_EQ(parse({"--resolution", "off"}, off, error), WINDOW_RUN) << error;
    EXPECT_FALSE(off.resolution.given);
}

// A file written is read back as the same settings.
TEST(WindowConfig, WrittenTextReadsBack) {
    WindowConfig c;
    c.width = 1234;
    c.fullscreen = true;
    c.scaling = SCALING_SMOOTH;
    c.resolution = "640x400";
    c.pause_on_focus_loss = true;
    c.gamepad.button[SDL_CONTROLLER_BUTTON_A] = PAD_GRAVITY;
    // The test does not create this subdirectory itself; the write has to succeed all the same.
    const std::string path = ::testing::TempDir() + "corvanta-config-test/corvanta.conf";
    std::string error;
    ASSERT_TRUE(window_config_write(path, c, error)) << error;
    WindowConfig back;
    std::string warning;
    ASSERT_TRUE(window_config_read(path, back, warning)) << warning;
    EXPECT_EQ(window_config_text(back), window_config_text(c));
    // Equal texts would also result if the button were left out of both, so the value read back is
    // checked directly too.
    EXPECT_EQ(back.gamepad.button[SDL_CONTROLLER_BUTTON_A], PAD_GRAVITY);
}

// The rows agree with a centre of 320,100 plus the axis times 320 or 100 over 32768, the offset
// cut towards zero: 8000 gives 78 and so x 398, and -20000 gives -61 and so y 39. Leaving the dead
// zone therefore jumps from 320 to 398 rather than starting slowly.
TEST(Gamepad, StickIsTheMouseDriversPosition) {
    struct Case {
        int ax, ay, x, y;
    } cases[] = {
        {0, 0, 320, 100},       {7999, -7999, 320, 100},  // the dead zone
        {8000, -8000, 398, 76}, {32767, 32767, 639, 199}, // clamped at the edge
        {-32768, -32768, 0, 0}, {16384, -20000, 480, 39},
    };
    for (const Case& c : cases) {
        int x = 0, y = 0;
        pad_stick_to_driver(c.ax, c.ay, x, y);
        EXPECT_EQ(x, c.x) << c.ax;
        EXPECT_EQ(y, c.y) << c.ay;
    }
    const PadMap map = pad_default_map();
    EXPECT_EQ(pad_press(map, SDL_CONTROLLER_BUTTON_B).kind, PadPress::EXTENDED);
    EXPECT_EQ(pad_press(map, SDL_CONTROLLER_BUTTON_B).code, 0x4C);
    EXPECT_EQ(pad_press(map, SDL_CONTROLLER_BUTTON_BACK).code, 27);
    EXPECT_EQ(pad_press(map, SDL_CONTROLLER_BUTTON_START).kind, PadPress::PAUSE);
    EXPECT_EQ(pad_press(map, SDL_CONTROLLER_BUTTON_LEFTSTICK).kind, PadPress::NOTHING);
}

} // namespace
