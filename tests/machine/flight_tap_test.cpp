// A flight recorded through the tap at the keyboard buffer and the mouse driver and
// replayed pass for pass, picture for picture; a changed file found at its checkpoint.
#include "machine/console_capture.h"
#include "machine/flight_tap.h"
#include "outputs/flight_session.h"
#include "shell/flight_state.h"
#include "shell/program.h"
#include "support/test_support.h"
#include "world/genesis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace {

// A scripted flight with every kind of input the tap sees: letters, extended keys,
// a lone trailing 0, Escape in the middle of a drain, the mouse moving and resting.
const std::map<uint32_t, std::vector<int>> SCRIPT_KEYS = {
    {2, {'a'}},      {4, {'+', '+', -0x4B}}, {9, {-0x48, 'm'}}, {15, {'p', 'f', 'c'}},
    {20, {'r'}},     {24, {'s', 'J', 'g'}},  {30, {-0x4C}},     {33, {'M', 'A', 0}},
    {40, {27, '+'}},
};
// Retraces 6 and 7 give the same position on purpose: only the first is a change, and the test
// checks that pass 7 has no mouse line.
const std::map<uint32_t, std::pair<int, int>> SCRIPT_MOUSE = {
    {6, {500, 20}}, {7, {500, 20}}, {12, {100, 180}}, {28, {639, 199}}};

// Runs from the retrace hook. A retrace number in neither table feeds nothing, so keyboard and
// mouse stay as they were.
void feed_script(uint32_t retrace) {
    const auto k = SCRIPT_KEYS.find(retrace);
    if (k != SCRIPT_KEYS.end())
        press_script_keys(k->second);
    const auto m = SCRIPT_MOUSE.find(retrace);
    if (m != SCRIPT_MOUSE.end())
        headless_set_mouse(m->second.first, m->second.second);
}

// Keys pressed during a replay, which must change nothing.
void feed_noise(uint32_t) {
    // The 27 is the same Escape that ends the recorded flight. If it got through, the replay would
    // stop well before pass 40 and the number of states would differ.
    press_script_keys({'+', -0x48, 27});
    headless_set_mouse(7, 7);
}

struct Flown {
    std::vector<std::string> states, frames;
};

// Sets up the same start for recording and replay: a map path that does not exist and the fixed
// seed 777. It must run before program_make_world, and the edit of "seed 777" in the divergence
// test depends on that number.
void start_program(bool mouse) {
    HeadlessConfig config;
    config.mouse_available = mouse;
    fresh_program(config);
    external_map_name = "/nonexistent/MAP.PCX";
    world_seed_override = 777;
}

// The process id keeps test processes running side by side from writing the same file. A TMPDIR
// that is set but empty counts as unset.
std::string temp_path(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name + "." + std::to_string(::getpid());
}

} // namespace

TEST(FlightTap, AReplayIsTheRecordedFlightPassForPass) {
    const std::string path = temp_path("tap_test.flight");
    Flown recorded, replayed;
    {
        ConsoleCapture quiet;
        start_program(true);
        headless_on_retrace(feed_script);
        // Arming comes before the world is made, and the file is opened only once the flight has
        // begun, when there are start values to put in its header.
        flight_recorder_arm();
        program_make_world();
        program_begin_flight();
        FlightRecorder r;
        std::string error;
        ASSERT_TRUE(flight_recorder_open(r, path, error)) << error;
        // The program's pass runs between begin and end, so its input is filed under that number.
        // State and picture are taken afterwards, which puts pass n at index n - 1. The pass in
        // which Escape arrives is still closed and kept.
        for (uint32_t pass = 1; !flight.quit_requested; ++pass) {
            flight_recorder_begin_pass(r, pass);
            program_pass();
            ASSERT_TRUE(flight_recorder_end_pass(r));
            recorded.states.push_back(checkpoint_state_text());
            recorded.frames.push_back(displayed_indices());
        }
        ASSERT_TRUE(flight_recorder_close(r, true, error)) << error;
        program_finish();
        flight_tap_off();
    }
    ASSERT_EQ(recorded.states.size(), 40u) << "Escape ends the flight in pass 40";

    const std::string text = read_file(path);
    // 77 and 65 are 'M' and 'A' from the script's entry for retrace 33, followed by the pair of
    // zeros.
    EXPECT_NE(text.find("\n33 k 77 65 0 0\n"), std::string::npos)
        << "a lone 0 is read as 0 then 0:\n"
        << text;
    EXPECT_NE(text.find("\n6 m 500 20\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\n7 m "), std::string::npos) << "a resting mouse writes nothing";
    EXPECT_NE(text.find("\nend 40 escape\n"), std::string::npos) << text;

    {
        ConsoleCapture quiet;
        start_program(false); // the replay's mouse is the recorded one, whatever the host has
        headless_on_retrace(feed_noise);
        FlightReplay replay;
        std::string error;
        ASSERT_TRUE(flight_replay_load(replay, path, "", error)) << error;
        EXPECT_FALSE(replay.cut_short);
        flight_replay_arm(replay);
        program_make_world();
        program_begin_flight();
        ASSERT_TRUE(flight_replay_start(replay)) << replay.divergence;
        // The script is not installed here, so the loop ends only through the Escape held in the
        // file or through a failed check.
        for (uint32_t pass = 1; !flight.quit_requested; ++pass) {
            flight_replay_begin_pass(replay, pass);
            program_pass();
            ASSERT_TRUE(flight_replay_end_pass(replay)) << replay.divergence;
            replayed.states.push_back(checkpoint_state_text());
            replayed.frames.push_back(displayed_indices());
        }
        EXPECT_TRUE(flight_replay_finish(replay)) << replay.divergence;
        program_finish();
        flight_tap_off();
    }
    // This has to be an ASSERT because the loop below indexes both lists with one counter.
    ASSERT_EQ(replayed.states.size(), recorded.states.size());
    for (size_t i = 0; i < recorded.states.size(); ++i) {
        EXPECT_EQ(replayed.states[i], recorded.states[i]) << "pass " << i + 1;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole pictures.
        EXPECT_TRUE(replayed.frames[i] == recorded.frames[i]) << "picture of pass " << i + 1;
    }
    std::remove(path.c_str());
}

TEST(FlightTap, TheFirstDivergenceIsFoundAtItsCheckpoint) {
    const std::string path = temp_path("tap_diverge.flight");
    std::string text;
    {
        ConsoleCapture quiet;
        start_program(false);
        flight_recorder_arm();
        program_make_world();
        program_begin_flight();
        FlightRecorder r;
        std::string error;
        ASSERT_TRUE(flight_recorder_open(r, path, error)) << error;
        // With a period of 700 this makes 1405 passes: checkpoints at 700 and 1400, and five
        // passes after the last one.
        for (uint32_t pass = 1; pass <= 2 * FLIGHT_CHECK_PERIOD + 5; ++pass) {
            flight_recorder_begin_pass(r, pass);
            // The key goes in after begin_pass and before the pass itself, so it is recorded as
            // "800 k 43", between the two checkpoints.
            if (pass == 800)
                headless_press('+');
            program_pass();
            ASSERT_TRUE(flight_recorder_end_pass(r));
        }
        ASSERT_TRUE(flight_recorder_close(r, false, error)) << error;
        flight_tap_off();
        text = read_file(path);
    }
    // The cases below edit or rely on these lines, so their absence must stop the test here.
    ASSERT_NE(text.find("\n800 k 43\n"), std::string::npos) << text;
    ASSERT_NE(text.find("\n700 c "), std::string::npos);
    ASSERT_NE(text.find("\n1400 c "), std::string::npos);

    struct Case {
        std::string from, to;
        const char* piece;
    };
    // Code 45 for 43 steers differently, which shows at the next checkpoint, 1400. Code 27 is
    // Escape and ends the flight at 800. The seed and start speed fail before the first pass. The
    // final speed is altered only in the closing state, so both checkpoints match and the finish
    // finds it.
    const Case cases[] = {
        {"\n800 k 43\n", "\n800 k 45\n",
         "pass 1400: the flight state differs from the recorded "
         "checkpoint (the checkpoint of pass 700 matched)"},
        {"\n800 k 43\n", "\n800 k 27\n",
         "pass 800: the flight ended here, the recorded one at "
         "pass 1405"},
        {"seed 777", "seed 778", "the flight's start differs"},
        {"speed=-2000", "speed=-2001", "the flight's start differs"},
        {"\"speed\":-3815", "\"speed\":-3816",
         "the final state differs: speed -3815 (recorded "
         "-3816)"},
    };
    for (const Case& c : cases) {
        std::string changed = text;
        const size_t at = changed.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        changed.replace(at, c.from.size(), c.to);
        {
            // The inner block closes the stream, so the changed text is on disk before the loader
            // reads it.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << changed;
        }
        ConsoleCapture quiet;
        start_program(false);
        FlightReplay replay;
        std::string error;
        ASSERT_TRUE(flight_replay_load(replay, path, "", error)) << error;
        flight_replay_arm(replay);
        program_make_world();
        program_begin_flight();
        bool ok = flight_replay_start(replay);
        // A failed start leaves ok false and no pass is flown; later, the first failing pass ends
        // the loop.
        for (uint32_t pass = 1; ok && !flight.quit_requested; ++pass) {
            flight_replay_begin_pass(replay, pass);
            program_pass();
            ok = flight_replay_end_pass(replay);
        }
        // The finish call stands on the left so that it runs even when ok is already false. The
        // message checked below must therefore survive it.
        ok = flight_replay_finish(replay) && ok;
        flight_tap_off();
        EXPECT_FALSE(ok) << c.to;
        EXPECT_NE(replay.divergence.find(c.piece), std::string::npos)
            << c.to << " -> " << replay.divergence;
    }
    std::remove(path.c_str());
}
