// A small pool: workers sleep on the batch count (a futex through std::atomic's wait)
// after a short spin, take task numbers from one counter, and the last one out wakes
// the caller. A batch may hold several passes, so that a frame wakes its workers once.
#include "views/hires_threads.h"

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define CORVANTA_NO_THREADS 1
#endif

#ifndef CORVANTA_NO_THREADS

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// The pool and the batch it works on. The counters every thread takes or watches sit
// on lines of their own, apart from the batch that is only read while it runs.
struct Pool {
    std::vector<std::thread> workers;
    // Counts batches handed out, so that a worker sees each once; a 32-bit count is
    // what a futex waits on.
    alignas(64) std::atomic<uint32_t> batch{0};
    std::atomic<bool> stopping{false};
    alignas(64) std::atomic<int> next{0};  // the next task to take
    alignas(64) std::atomic<int> ended{0}; // tasks run to their end
    alignas(64) std::atomic<int> busy{0};  // workers still inside the batch
    // Set before the batch count moves on (release) and read after a worker sees it move
    // (acquire); the caller waits for every worker before it sets them again.
    alignas(64) void* context = nullptr;
    HiresPass passes[HIRES_MAX_PASSES] = {};
    int ends[HIRES_MAX_PASSES] = {}; // one past each pass's last task, counted over all
    int count = 0, total = 0;
    ~Pool();
};
Pool pool;

// How long a thread looks for what it waits on before it sleeps, in pauses of about 30
// nanoseconds. A pass's last tasks end within tens of microseconds. The next batch
// comes at once in a run of frames but 14 ms later in a window: a worker spins for it
// as long as spinning found it last time, up to BATCH_SPINS, and halves its spin each
// time it had to sleep, so that workers paced by a window barely spin at all. Longer
// spins would keep cores from the threads that still have tasks on a machine busy with
// other work.
constexpr int BATCH_SPINS = 2000;
constexpr int MIN_BATCH_SPINS = 16;
constexpr int PASS_SPINS = 1000;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Waits until ended reaches target: the passes before have run.
void wait_for_passes(int target) {
    int now = pool.ended.load(std::memory_order_acquire);
    for (int spin = 0; now < target && spin < PASS_SPINS; ++spin) {
        relax();
        now = pool.ended.load(std::memory_order_acquire);
    }
    while (now < target) {
        pool.ended.wait(now, std::memory_order_acquire);
        now = pool.ended.load(std::memory_order_acquire);
    }
}

void take_tasks() {
    int pass = 0;
    for (;;) {
        const int i = pool.next.fetch_add(1, std::memory_order_relaxed);
        if (i >= pool.total)
            return;
        while (i >= pool.ends[pass])
            ++pass;
        const int first = pass > 0 ? pool.ends[pass - 1] : 0;
        if (pass > 0)
            wait_for_passes(first);
        pool.passes[pass].task(pool.context, i - first);
        // Released, so that a task of the next pass sees what this one wrote.
        const int ended = pool.ended.fetch_add(1, std::memory_order_acq_rel) + 1;
        if (ended == pool.ends[pass] && pass + 1 < pool.count)
            pool.ended.notify_all();
    }
}

// A worker is told the batch count at its birth: the count runs on across restarts of
// the pool, so a new worker starting from 0 would run a batch that is not there.
void worker(uint32_t seen) {
    int spins = BATCH_SPINS;
    for (;;) {
        uint32_t now = pool.batch.load(std::memory_order_acquire);
        for (int spin = 0; now == seen && spin < spins; ++spin) {
            relax();
            now = pool.batch.load(std::memory_order_acquire);
        }
        spins = now == seen ? std::max(MIN_BATCH_SPINS, spins / 2) : BATCH_SPINS;
        while (now == seen) {
            pool.batch.wait(seen, std::memory_order_acquire);
            now = pool.batch.load(std::memory_order_acquire);
        }
        seen = now;
        if (pool.stopping.load(std::memory_order_acquire))
            return;
        take_tasks();
        if (pool.busy.fetch_sub(1, std::memory_order_acq_rel) == 1)
            pool.busy.notify_one();
    }
}

// Workers still waiting at exit are joined, not left to end the process abruptly.
Pool::~Pool() {
    hires_threads_stop();
}

void run_here(const HiresPass* passes, int count, void* context) {
    for (int p = 0; p < count; ++p)
        for (int i = 0; i < passes[p].tasks; ++i)
            passes[p].task(context, i);
}

} // namespace

int hires_hardware_threads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

void hires_threads_stop() {
    if (pool.workers.empty())
        return;
    pool.stopping.store(true, std::memory_order_relaxed);
    pool.batch.fetch_add(1, std::memory_order_release);
    pool.batch.notify_all();
    for (std::thread& t : pool.workers)
        t.join();
    pool.workers.clear();
    pool.stopping.store(false, std::memory_order_relaxed);
}

int hires_threads_start(int count) {
    if (count <= 0)
        count = hires_hardware_threads();
    if (static_cast<int>(pool.workers.size()) + 1 == count)
        return count;
    hires_threads_stop();
    // Only the calling thread hands out batches, so the count cannot move here.
    const uint32_t batch = pool.batch.load(std::memory_order_relaxed);
    for (int i = 1; i < count; ++i)
        pool.workers.emplace_back(worker, batch);
    return count;
}

int hires_threads_count() {
    return static_cast<int>(pool.workers.size()) + 1;
}

void hires_threads_run_passes(const HiresPass* passes, int count, void* context) {
    int total = 0;
    for (int p = 0; p < count; ++p)
        total += passes[p].tasks;
    if (pool.workers.empty() || total <= 1 || count > HIRES_MAX_PASSES) {
        run_here(passes, count, context);
        return;
    }
    pool.context = context;
    pool.count = count;
    pool.total = total;
    for (int p = 0, end = 0; p < count; ++p) {
        pool.passes[p] = passes[p];
        end += passes[p].tasks;
        pool.ends[p] = end;
    }
    pool.next.store(0, std::memory_order_relaxed);
    pool.ended.store(0, std::memory_order_relaxed);
    pool.busy.store(static_cast<int>(pool.workers.size()), std::memory_order_relaxed);
    pool.batch.fetch_add(1, std::memory_order_release);
    pool.batch.notify_all();
    take_tasks();
    int busy = pool.busy.load(std::memory_order_acquire);
    for (int spin = 0; busy != 0 && spin < BATCH_SPINS; ++spin) {
        relax();
        busy = pool.busy.load(std::memory_order_acquire);
    }
    while (busy != 0) {
        pool.busy.wait(busy, std::memory_order_acquire);
        busy = pool.busy.load(std::memory_order_acquire);
    }
}

void hires_threads_run(int tasks, void (*task)(void* context, int index), void* context) {
    const HiresPass pass{tasks, task};
    hires_threads_run_passes(&pass, 1, context);
}

#else

int hires_hardware_threads() {
    return 1;
}
int hires_threads_start(int) {
    return 1;
}
void hires_threads_stop() {}
int hires_threads_count() {
    return 1;
}
void hires_threads_run(int tasks, void (*task)(void* context, int index), void* context) {
    for (int i = 0; i < tasks; ++i)
        task(context, i);
}
void hires_threads_run_passes(const HiresPass* passes, int count, void* context) {
    for (int p = 0; p < count; ++p)
        for (int i = 0; i < passes[p].tasks; ++i)
            passes[p].task(context, i);
}

#endif
