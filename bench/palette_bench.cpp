// A palette change: six palettes computed and sent to the DAC, one per iteration.
#include "hosts/headless.h"
#include "palette/palette_set.h"
#include "shell/program.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ApplyPaletteChange(benchmark::State& state) {
    headless_install();
    reset_program_state();
    int selection = 0;
    for (auto _ : state) {
        applied_selection = NO_SELECTION; // every call writes
        apply_palette(selection);
        selection = selection == PALETTE_COUNT - 1 ? 0 : selection + 1;
    }
    uint8_t dac[768];
    vga_dac_contents(dac);
    benchmark::DoNotOptimize(dac);
}
BENCHMARK(BM_ApplyPaletteChange)->Unit(benchmark::kMicrosecond);

} // namespace
