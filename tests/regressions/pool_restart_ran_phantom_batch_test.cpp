// A worker born after a restart of the pool started counting batches from 0 while the
// pool's count ran on, so it ran a batch that was never handed out and the caller waited
// forever or went on before its tasks were done. Workers now start from the pool's count.
#include "machine/hires_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <vector>

namespace {
struct Tally {
    std::vector<std::atomic<int>>* runs;
};
void count_run(void* context, int index) {
    (*static_cast<Tally*>(context)->runs)[static_cast<size_t>(index)].fetch_add(
        1, std::memory_order_relaxed);
}
} // namespace

TEST(Regression, PoolRestartRanPhantomBatch) {
    std::mt19937 random(20261225);
    std::uniform_int_distribution<int> threads(1, 8), tasks(0, 64);
    std::vector<std::atomic<int>> runs(64);
    Tally tally{&runs};
    for (int round = 0; round < 20000; ++round) {
        hires_threads_start(threads(random));
        const int n = tasks(random);
        for (auto& r : runs)
            r.store(0, std::memory_order_relaxed);
        hires_threads_run(n, count_run, &tally);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(runs[static_cast<size_t>(i)].load(), i < n ? 1 : 0)
                << "round " << round << " task " << i;
    }
    hires_threads_start(1);
}
