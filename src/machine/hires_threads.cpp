// A small pool: workers sleep on the batch count (a futex through std::atomic's wait)
// after a short spin, run their own share of each pass's tasks and then take what is
// left of the others' shares, and the last one out wakes the caller. A batch may hold
// several passes, so that a frame wakes its workers once.
#include "machine/hires_threads.h"

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define CORVANTA_NO_THREADS 1
#endif

#ifndef CORVANTA_NO_THREADS

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Each thread's share of a pass: tasks next..end-1, packed in one word so that the
// owner (from the front) and a thread that runs out of its own (from the back) take
// them with one compare-and-swap.
struct alignas(64) Share {
    std::atomic<uint64_t> range{0};
};

inline uint64_t pack(uint32_t next, uint32_t end) {
    return uint64_t{end} << 32 | next;
}

// The pool and the batch it works on. The counters every thread takes or watches sit
// on lines of their own, apart from the batch that is only read while it runs.
struct Pool {
    std::vector<std::thread> workers;
    // Counts batches handed out, so that a worker sees each once; a 32-bit count is
    // what a futex waits on.
    alignas(64) std::atomic<uint32_t> batch{0};
    std::atomic<bool> stopping{false};
    alignas(64) std::atomic<int> ended{0}; // tasks run to their end
    alignas(64) std::atomic<int> busy{0};  // workers still inside the batch
    // Set before the batch count moves on (release) and read after a worker sees it move
    // (acquire); the caller waits for every worker before it sets them again.
    alignas(64) void* context = nullptr;
    HiresPass passes[HIRES_MAX_PASSES] = {};
    int ends[HIRES_MAX_PASSES] = {}; // one past each pass's last task, counted over all
    int count = 0, threads = 1;
    // Pass p's share of thread t at shares[p * threads + t]. A thread's share is the
    // same run of tasks every frame, so that the rows it staged and the lines of the
    // picture it painted last time are still in its cache.
    std::vector<Share> shares;
    // What each task of a pass took the last time the same tasks ran (in nanoseconds,
    // written by the thread that ran it and read by the caller once the batch is over),
    // so that the shares are cut to even times rather than even counts.
    struct Costs {
        void (*task)(void*, int) = nullptr;
        int tasks = 0;
        std::vector<uint32_t> of;
    } costs[HIRES_MAX_PASSES];
    ~Pool();
};
Pool pool;

using Clock = std::chrono::steady_clock;

// How long a thread looks for what it waits on before it sleeps (on the clock, since a
// pause lasts 3 to 140 cycles as the processor goes). A pass's last tasks end within
// tens of microseconds. The next batch comes at once in a run of frames but 14 ms later
// in a window: a worker that slept spins in full next time if a whole spin would have
// found the batch, and else halves its spin, so that workers paced by a window, or
// kept waiting long by a busy machine, barely spin at all, and a run of frames keeps
// them awake. Longer spins
// would keep cores from the threads that still have tasks on a machine busy with other
// work.
constexpr Clock::duration BATCH_SPIN = std::chrono::microseconds(60);
constexpr Clock::duration MIN_BATCH_SPIN = std::chrono::microseconds(1);
constexpr Clock::duration PASS_SPIN = std::chrono::microseconds(30);

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Spins until waiting(value) is false or the time is up, reading the clock every few
// pauses; returns the last value read.
template <typename T, typename Waiting>
T spin_for(const std::atomic<T>& a, Waiting waiting, Clock::duration spin) {
    T now = a.load(std::memory_order_acquire);
    if (!waiting(now))
        return now;
    const Clock::time_point until = Clock::now() + spin;
    for (;;) {
        for (int i = 0; i < 32; ++i) {
            relax();
            now = a.load(std::memory_order_acquire);
            if (!waiting(now))
                return now;
        }
        if (Clock::now() >= until)
            return now;
    }
}

// Waits until ended reaches target: the passes before have run.
void wait_for_passes(int target) {
    int now = spin_for(
        pool.ended, [target](int n) { return n < target; }, PASS_SPIN);
    while (now < target) {
        pool.ended.wait(now, std::memory_order_acquire);
        now = pool.ended.load(std::memory_order_acquire);
    }
}

// The next task of a share: the front one for its owner, the back one for another
// thread, which so works on lines of the picture apart from the owner's. -1 when the
// share is empty.
int take_front(Share& share) {
    uint64_t r = share.range.load(std::memory_order_relaxed);
    for (;;) {
        const uint32_t next = static_cast<uint32_t>(r), end = static_cast<uint32_t>(r >> 32);
        if (next >= end)
            return -1;
        if (share.range.compare_exchange_weak(r, pack(next + 1, end), std::memory_order_relaxed))
            return static_cast<int>(next);
    }
}

int take_back(Share& share) {
    uint64_t r = share.range.load(std::memory_order_relaxed);
    for (;;) {
        const uint32_t next = static_cast<uint32_t>(r), end = static_cast<uint32_t>(r >> 32);
        if (next >= end)
            return -1;
        if (share.range.compare_exchange_weak(r, pack(next, end - 1), std::memory_order_relaxed))
            return static_cast<int>(end - 1);
    }
}

// Counts n more ended tasks of a pass. Only passes with one after them count their
// ends (released, so that a task of the next pass sees what these wrote): the batch's
// end is told by the workers leaving it.
void count_ended(int pass, int n) {
    if (n > 0 && pass + 1 < pool.count &&
        pool.ended.fetch_add(n, std::memory_order_acq_rel) + n == pool.ends[pass])
        pool.ended.notify_all();
}

// Thread self's own share of each pass, then what is left of the others', nearest
// first. Its own tasks are counted at once when its share runs out, so that the
// counter all threads share moves once a thread and pass but for the tasks taken
// from others.
void take_tasks(int self) {
    const int threads = pool.threads;
    for (int pass = 0; pass < pool.count; ++pass) {
        Share* const shares = pool.shares.data() + pass * threads;
        // The passes before are waited for once, before this thread's first task of
        // the pass.
        bool ready = pass == 0;
        const auto run = [&](int i) {
            if (!ready) {
                wait_for_passes(pool.ends[pass - 1]);
                ready = true;
            }
            const Clock::time_point start = Clock::now();
            pool.passes[pass].task(pool.context, i);
            const auto took =
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
            pool.costs[pass].of[static_cast<size_t>(i)] =
                static_cast<uint32_t>(std::min<int64_t>(took.count(), INT32_MAX));
        };
        int own = 0;
        for (int i; (i = take_front(shares[self])) >= 0; ++own)
            run(i);
        count_ended(pass, own);
        for (int k = 1; k < threads; ++k) {
            Share& other = shares[(self + k) % threads];
            for (int i; (i = take_back(other)) >= 0;) {
                run(i);
                count_ended(pass, 1);
            }
        }
    }
}

// A worker is told the batch count at its birth: the count runs on across restarts of
// the pool, so a new worker starting from 0 would run a batch that is not there.
void worker(int self, uint32_t seen) {
    Clock::duration spin = BATCH_SPIN;
    for (;;) {
        uint32_t now = spin_for(
            pool.batch, [seen](uint32_t n) { return n == seen; }, spin);
        if (now == seen) {
            const Clock::time_point slept = Clock::now();
            while (now == seen) {
                pool.batch.wait(seen, std::memory_order_acquire);
                now = pool.batch.load(std::memory_order_acquire);
            }
            // The sleep's length counts a wake-up's delay too, so a batch that came
            // just within a whole spin may look a little late.
            spin = spin + (Clock::now() - slept) < BATCH_SPIN ? BATCH_SPIN
                                                              : std::max(MIN_BATCH_SPIN, spin / 2);
        }
        seen = now;
        if (pool.stopping.load(std::memory_order_acquire))
            return;
        take_tasks(self);
        if (pool.busy.fetch_sub(1, std::memory_order_acq_rel) == 1)
            pool.busy.notify_one();
    }
}

// Workers still waiting at exit are joined, not left to end the process abruptly.
Pool::~Pool() {
    hires_threads_stop();
}

// Thread t's share of pass p: runs of tasks of even cost by the last run of the same
// tasks (each cost clamped to four times the mean, as a thread that lost its core
// makes one task look long), even counts the first time.
void cut_shares(int p, const HiresPass& pass, int threads) {
    Pool::Costs& c = pool.costs[p];
    const int64_t tasks = pass.tasks;
    Share* const shares = pool.shares.data() + p * threads;
    if (c.task != pass.task || c.tasks != pass.tasks) {
        c.task = pass.task;
        c.tasks = pass.tasks;
        c.of.assign(static_cast<size_t>(tasks), 1);
    }
    uint64_t total = 0;
    for (uint32_t v : c.of)
        total += v;
    const uint64_t cap = tasks > 0 ? 4 * (total / static_cast<uint64_t>(tasks)) + 1 : 1;
    total = 0;
    for (uint32_t& v : c.of) {
        v = static_cast<uint32_t>(std::min<uint64_t>(v, cap));
        total += v;
    }
    // Each share ends at the task whose middle passes its part of the total.
    int64_t lo = 0;
    uint64_t sum = 0;
    for (int t = 0; t < threads; ++t) {
        const uint64_t target =
            total * static_cast<uint64_t>(t + 1) / static_cast<uint64_t>(threads);
        int64_t hi = lo;
        for (; hi < tasks; ++hi) {
            const uint32_t v = c.of[static_cast<size_t>(hi)];
            if (t + 1 < threads && sum + v / 2 >= target)
                break;
            sum += v;
        }
        shares[t].range.store(pack(static_cast<uint32_t>(lo), static_cast<uint32_t>(hi)),
                              std::memory_order_relaxed);
        lo = hi;
    }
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
    pool.threads = 1;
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
    pool.threads = count;
    pool.shares = std::vector<Share>(static_cast<size_t>(HIRES_MAX_PASSES * count));
    for (int i = 1; i < count; ++i)
        pool.workers.emplace_back(worker, i, batch);
    return count;
}

int hires_threads_count() {
    return static_cast<int>(pool.workers.size()) + 1;
}

void hires_threads_run_passes(const HiresPass* passes, int count, void* context) {
    int total = 0;
    for (int p = 0; p < count && p < HIRES_MAX_PASSES; ++p)
        total += passes[p].tasks;
    if (pool.workers.empty() || total <= 1 || count > HIRES_MAX_PASSES) {
        run_here(passes, count, context);
        return;
    }
    pool.context = context;
    pool.count = count;
    const int threads = pool.threads;
    for (int p = 0, end = 0; p < count; ++p) {
        pool.passes[p] = passes[p];
        end += passes[p].tasks;
        pool.ends[p] = end;
        cut_shares(p, passes[p], threads);
    }
    pool.ended.store(0, std::memory_order_relaxed);
    pool.busy.store(static_cast<int>(pool.workers.size()), std::memory_order_relaxed);
    pool.batch.fetch_add(1, std::memory_order_release);
    pool.batch.notify_all();
    take_tasks(0);
    int busy = spin_for(
        pool.busy, [](int n) { return n != 0; }, BATCH_SPIN);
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
