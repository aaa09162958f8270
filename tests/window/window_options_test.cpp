// corvanta's command line.
#include "hosts/window_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

WindowParse parse(std::vector<const char*> args, WindowOptions& o, std::string& error) {
    args.insert(args.begin(), "corvanta");
    return parse_window_options(static_cast<int>(args.size()), args.data(), o, error);
}

TEST(WindowOptions, NoOptionsIsTheProgramItself) {
    WindowOptions o;
    std::string error;
    EXPECT_EQ(parse({}, o, error), WINDOW_RUN);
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
    EXPECT_EQ(parse({"--scaling=smooth", "--seed=0", "--seed_"}, smooth, error), WINDOW_BAD_USAGE);
    EXPECT_EQ(parse({"--scaling=smooth", "--seed=31999"}, smooth, error), WINDOW_RUN);
    EXPECT_EQ(smooth.scaling, SCALING_SMOOTH);
    EXPECT_EQ(smooth.seed, 31999);
    WindowOptions hires;
    ASSERT_EQ(parse({"--resolution", "native", "--threads=2"}, hires, error), WINDOW_RUN) << error;
    EXPECT_TRUE(hires.resolution.given);
    EXPECT_TRUE(hires.resolution.native);
    EXPECT_EQ(hires.resolution.threads, 2);
    WindowOptions flights;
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
