// --record opened its target with O_TRUNC at the start: a run stopped in its first
// second, or one that could not write its header, left a header or nothing where a
// flight was, and parallel runs wrote into one file. The recording now goes into an
// unnamed file that takes the name at its first flush after a pass, and the name is
// held against other runs from the claim on.
#include "machine/console_capture.h"
#include "machine/flight_tap.h"
#include "outputs/flight_session.h"
#include "shell/flight_state.h"
#include "shell/program.h"
#include "support/test_support.h"
#include "world/genesis.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(Regression, RecordStartTruncatedOldFlight) {
    TempDir dir;
    const std::string old = "an old flight, kept\n";
    const std::string path = dir.write("old.flight", std::vector<uint8_t>(old.begin(), old.end()));
    ConsoleCapture quiet;
    fresh_program();
    external_map_name = "/nonexistent/MAP.PCX";
    world_seed_override = 777;
    flight_recorder_arm();
    program_make_world();
    program_begin_flight();

    FlightRecorder first, second;
    std::string error;
    ASSERT_TRUE(flight_recorder_claim(first, path, false, error)) << error;
    EXPECT_FALSE(flight_recorder_claim(second, path, false, error));
    EXPECT_NE(error.find("is being recorded by another run"), std::string::npos) << error;

    // Started, its header written: the old flight is still there until a pass is flushed.
    ASSERT_TRUE(flight_recorder_open(first, path, error)) << error;
    EXPECT_EQ(contents(path), old);
    flight_recorder_abandon(first);
    EXPECT_EQ(contents(path), old);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"old.flight"}) << "no temporary stays";

    // A whole recording replaces it; the name is free again afterwards.
    ASSERT_TRUE(flight_recorder_open(first, path, error)) << error;
    flight_recorder_begin_pass(first, 1);
    program_pass();
    ASSERT_TRUE(flight_recorder_end_pass(first));
    ASSERT_TRUE(flight_recorder_close(first, false, error)) << error;
    EXPECT_EQ(contents(path).rfind("corvanta-flight 1\n", 0), 0u);
    EXPECT_NE(contents(path).find("\nend 1 stop\nstate {\"frame_count\":1,"), std::string::npos);
    EXPECT_TRUE(flight_recorder_claim(second, path, false, error)) << error;
    flight_recorder_abandon(second);
    program_finish();
    flight_tap_off();
}
