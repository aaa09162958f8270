// Making one world: synthesised from a seed, and from a 512 x 512 external map file.
#include "hosts/headless.h"
#include "machine/console_capture.h"
#include "shell/program.h"
#include "world/erosion_shading.h"
#include "world/external_map.h"
#include "world/genesis.h"
#include "world/world_maps.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Hilly test data with runs of varied length, so that both plain pixels and run
// codes occur: the height is a sum of two slow waves, quantised in steps of 3.
std::vector<uint8_t> encode_test_map() {
    // A PCX file starts with a 128-byte header; here only its first byte, the format's mark, is
    // set.
    std::vector<uint8_t> f(128, 0);
    f[0] = 10;
    for (int y = 0; y < 512; ++y) {
        int x = 0;
        while (x < 512) {
            const auto height = [y](int column) {
                const int a = (column * 3 + y * 5) & 511, b = (column * 7 - y * 2) & 511;
                // The folds turn both sums into triangle waves of 0 to 255, so the wave is at most
                // 127 + 63 = 190 and the height 189. The masks also bring negative sums into
                // range.
                const int wave = (a < 256 ? a : 511 - a) / 2 + (b < 256 ? b : 511 - b) / 4;
                return static_cast<uint8_t>(wave / 3 * 3);
            };
            const uint8_t v = height(x);
            int run = 1;
            // A run stops at 63, the most that the six count bits hold, and at column 512, so none
            // crosses into the next line.
            while (x + run < 512 && run < 63 && height(x + run) == v)
                ++run;
            // A byte with both top bits set reads as a count, so such a value needs a count even
            // when it stands alone. Five pixels of height 30 become 0xC5, 30.
            if (run > 1 || v >= 192)
                f.push_back(static_cast<uint8_t>(0xC0 | run));
            f.push_back(v);
            x += run;
        }
    }
    // The byte 12 announces the palette, 256 colours of three bytes, at the end of the file.
    f.push_back(12);
    for (int i = 0; i < 768; ++i)
        f.push_back(static_cast<uint8_t>(i));
    return f;
}

// Captures the console for as long as it lives. The destructor ends the capture before the strings
// go. Use one at a time: the end of an inner one would also stop the outer one's capture.
struct QuietConsole {
    std::string out, err;
    QuietConsole() { console_set_capture(&out, &err); }
    ~QuietConsole() { console_set_capture(nullptr, nullptr); }
};

} // namespace

static void BM_SynthesisedWorld(benchmark::State& state) {
    headless_install();
    QuietConsole console;
    for (auto _ : state) {
        state.PauseTiming();
        reset_program_state();
        world_seed_override = 12345;
        external_map_name = "/nonexistent-world-bench/MAP.PCX";
        // Emptied each time, so that captured text does not pile up over the iterations.
        console.out.clear();
        state.ResumeTiming();
        landscape_genesis(); // seeding, synthesis, erosion, shading; the delays are virtual
        benchmark::DoNotOptimize(shading_map[12345]);
    }
}
BENCHMARK(BM_SynthesisedWorld)->Unit(benchmark::kMillisecond);

static void BM_ExternalMapWorld(benchmark::State& state) {
    headless_install();
    // mkstemp writes the real name over the X's, so this must be a writable array; read_pcx and
    // unlink use the result.
    char path[] = "/tmp/world_bench_XXXXXX";
    const int fd = mkstemp(path);
    const std::vector<uint8_t> file = encode_test_map();
    if (fd < 0 || write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) {
        state.SkipWithError("cannot write the test map");
        return;
    }
    close(fd);
    QuietConsole console;
    for (auto _ : state) {
        state.PauseTiming();
        reset_program_state();
        console.out.clear();
        state.ResumeTiming();
        // The file is read and decoded anew in each iteration, within the timed part.
        PcxImage image;
        if (read_pcx(path, image) != PCX_READ) {
            state.SkipWithError("read_pcx failed");
            // Leaves the loop but not the function, so the temporary file is still removed.
            break;
        }
        load_external_map(image);
        // Erosion comes before shading, as in genesis, so the shades are built after the heights
        // have settled.
        erode_map();
        build_shading_map();
        benchmark::DoNotOptimize(shading_map[12345]);
    }
    state.counters["file_bytes"] = static_cast<double>(file.size());
    unlink(path);
}
BENCHMARK(BM_ExternalMapWorld)->Unit(benchmark::kMillisecond);
