// Hostile map files through the whole genesis: each gives the program's own
// message and exit code 1, or a sound world; never a crash or a hang.
#include "support/test_support.h"
#include "world/genesis.h"
#include "world/world_maps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Puts malformed, huge, changing or unreadable map files into a temporary current directory and
// runs the whole genesis on them. run_genesis turns the program's exit into an Outcome, which is
// then judged together with the global maps or the video mode, so the check has to come before the
// next run. An InTempDir must be alive around a run, because genesis looks for its map in the
// current directory.
struct InTempDir {
    std::filesystem::path path, previous;
    InTempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "hostile_XXXXXX").string();
        path = mkdtemp(tmpl.data());
        previous = std::filesystem::current_path();
        std::filesystem::current_path(path);
    }
    ~InTempDir() {
        std::filesystem::current_path(previous);
        // The error_code overloads keep a missing MAP.PCX from throwing inside the destructor.
        std::error_code ec;
        std::filesystem::permissions(path / "MAP.PCX", std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path, ec);
    }
};

void write_bytes(const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

struct Outcome {
    int exit_code = -1; // -1: genesis returned
    std::string out;
};

int caught_exit = -1;

Outcome run_genesis() {
    fresh_program();
    ConsoleCapture capture;
    caught_exit = -1;
    // The throw unwinds landscape_genesis to the catch below, so the test process outlives the
    // program's exit; a normal return leaves caught_exit at -1.
    platform_set_exit_handler([](int code) {
        caught_exit = code;
        throw code;
    });
    Outcome o;
    try {
        landscape_genesis();
    } catch (int) {
    }
    platform_set_exit_handler(nullptr);
    o.exit_code = caught_exit;
    o.out = capture.out;
    return o;
}

// Every cell inside the ranges a finished world keeps.
void expect_sound_world(const Outcome& o, const std::string& what) {
    EXPECT_EQ(o.exit_code, -1) << what;
    EXPECT_NE(o.out.find("Loading External Map..."), std::string::npos) << what;
    int bad = 0;
    for (int i = 0; i < MAP_CELLS; ++i) {
        const uint8_t s = shading_map[i];
        if (!((s >= 1 && s <= 64) || (s >= 82 && s <= 105)) || altitude_map[i] < lake_level)
            ++bad;
    }
    EXPECT_EQ(bad, 0) << what;
}

void expect_cannot_load(const Outcome& o, const std::string& what) {
    EXPECT_EQ(o.exit_code, 1) << what;
    EXPECT_NE(o.out.find("\nExternal Map not loaded: can't find it !\n"), std::string::npos)
        << what;
    EXPECT_EQ(bios_get_video_mode(), 0x03) << what;
}

} // namespace

TEST(HostileMap, ShortAndDegenerateFilesMakeSoundWorlds) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Files of up to 128 bytes hold no pixel data and read as 255 throughout, so their height
    // range is zero. The 0xC0 file has 299,872 data bytes, which pair up into 149,936 single
    // pixels of 192; 255 fills the remainder.
    std::vector<Case> cases = {
        {"empty", {}},
        {"1 byte", {0x0A}},
        {"127 bytes", std::vector<uint8_t>(127, 0x41)},
        {"128 bytes", std::vector<uint8_t>(128, 0x05)},
        {"895 bytes", std::vector<uint8_t>(895, 0x80)},
        {"all 0xC0 run codes", std::vector<uint8_t>(300000, 0xC0)},
        {"all 0xFF run codes", std::vector<uint8_t>(4000, 0xFF)},
    };
    std::vector<uint8_t> alternating(128, 0);
    // 0xBF is 191, the largest byte that stands for itself, so these are 200,000 plain pixels and
    // the last 62,144 read as 255.
    for (int i = 0; i < 200000; ++i)
        alternating.push_back(i & 1 ? 0x00 : 0xBF);
    cases.push_back({"two values", alternating});
    InTempDir dir;
    for (const auto& c : cases) {
        write_bytes("MAP.PCX", c.bytes);
        expect_sound_world(run_genesis(), c.what);
    }
}

TEST(HostileMap, TwoGigabyteSparseFile) {
    InTempDir dir;
    const int fd = ::open("MAP.PCX", O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // The length is 2,147,483,648 bytes, one more than a signed 32-bit size can hold, and is set
    // without writing any data.
    ASSERT_EQ(::ftruncate(fd, 2LL * 1024 * 1024 * 1024), 0);
    ::close(fd);
    expect_sound_world(run_genesis(), "2 GB of zeros");
}

TEST(HostileMap, FileThatChangesSizeWhileRead) {
    InTempDir dir;
    std::vector<uint8_t> data(128, 0);
    for (int i = 0; i < 300000; ++i)
        data.push_back(static_cast<uint8_t>(i * 7));
    write_bytes("MAP.PCX", data);
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        int fd = ::open("MAP.PCX", O_WRONLY);
        // The length cycles through 0, 70,000, 140,000, 210,000 and 280,000 bytes, so a read may
        // meet another size than an earlier step saw.
        for (uint32_t i = 0; !stop; ++i) {
            (void)!::ftruncate(fd, (i % 5) * 70000);
            std::this_thread::yield();
        }
        ::close(fd);
    });
    for (int round = 0; round < 20; ++round)
        expect_sound_world(run_genesis(), "shrinking/growing file");
    // The thread loops until stop is set, so without this the join would never return.
    stop = true;
    churn.join();
}

TEST(HostileMap, NamesThatCannotBeReadEndTheProgram) {
    InTempDir dir;
    std::filesystem::create_directory("MAP.PCX");
    expect_cannot_load(run_genesis(), "a directory");
    std::filesystem::remove("MAP.PCX");
    // With no writer, a blocking open of the pipe for reading would wait forever instead of
    // failing.
    ASSERT_EQ(::mkfifo("map.pcx", 0644), 0);
    expect_cannot_load(run_genesis(), "a named pipe in other letters");
    std::filesystem::remove("map.pcx");
    // The superuser can read a file whatever its mode, so this case would not fail there.
    if (::geteuid() != 0) {
        write_bytes("MAP.PCX", std::vector<uint8_t>(2000, 1));
        ::chmod("MAP.PCX", 0);
        expect_cannot_load(run_genesis(), "a file without read permission");
    }
}

TEST(HostileMap, AnyLetterCaseIsFound) {
    InTempDir dir;
    for (const char* name : {"map.pcx", "Map.Pcx", "mAp.PcX"}) {
        write_bytes(name, std::vector<uint8_t>(1000, 0x30));
        expect_sound_world(run_genesis(), name);
        std::filesystem::remove(name);
    }
}
