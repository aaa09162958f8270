// A small pool: workers wait on a condition variable for a batch, take task numbers
// from one counter, and the last one to finish wakes the caller.
#include "views/hires_threads.h"

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define CORVANTA_NO_THREADS 1
#endif

#ifndef CORVANTA_NO_THREADS

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The pool and the batch it works on. The batch count, the task counter, the count of
// workers still busy and the hold flag are atomics, so that a held worker can see a new
// batch, and the caller the end of one, without taking the lock; sleeping and waking
// go through the lock and the condition variables as usual.
struct Pool {
    std::vector<std::thread> workers;
    std::mutex lock;
    std::condition_variable wake, done;
    std::atomic<uint64_t> batch{0}; // counts batches handed out, so a worker sees each once
    std::atomic<bool> stopping{false};
    std::atomic<bool> held{false};
    // Set before the batch count moves on (release) and read after a worker sees it move
    // (acquire); the caller waits for every worker before it sets them again.
    void (*task)(void*, int) = nullptr;
    void* context = nullptr;
    int tasks = 0;
    std::atomic<int> next{0};
    std::atomic<int> busy{0}; // workers still inside the batch
    ~Pool();
};
Pool pool;

// About 70 microseconds of pauses: longer than the gaps between the batches of a frame.
constexpr int SPINS = 2000;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

void take_tasks() {
    for (;;) {
        const int i = pool.next.fetch_add(1, std::memory_order_relaxed);
        if (i >= pool.tasks)
            return;
        pool.task(pool.context, i);
    }
}

bool batch_moved(uint64_t seen) {
    return pool.stopping.load(std::memory_order_acquire) ||
           pool.batch.load(std::memory_order_acquire) != seen;
}

// A worker is told the batch count at its birth: the count runs on across restarts of
// the pool, so a new worker starting from 0 would run a batch that is not there.
void worker(uint64_t seen) {
    for (;;) {
        // Awake for a while when the pool is held, asleep otherwise: a machine busy with
        // other work may not run every worker, and one spinning without end would keep a
        // core from the one that has the last task.
        for (int spin = 0;
             spin < SPINS && !batch_moved(seen) && pool.held.load(std::memory_order_acquire);
             ++spin)
            relax();
        if (!batch_moved(seen)) {
            std::unique_lock<std::mutex> hold(pool.lock);
            pool.wake.wait(hold, [&] { return batch_moved(seen); });
            continue;
        }
        if (pool.stopping.load(std::memory_order_acquire))
            return;
        seen = pool.batch.load(std::memory_order_acquire);
        take_tasks();
        if (pool.busy.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> hold(pool.lock);
            pool.done.notify_one();
        }
    }
}

// Workers still waiting at exit are joined, not left to end the process abruptly.
Pool::~Pool() {
    hires_threads_stop();
}

} // namespace

int hires_hardware_threads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

void hires_threads_stop() {
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        pool.stopping.store(true, std::memory_order_release);
    }
    pool.wake.notify_all();
    for (std::thread& t : pool.workers)
        t.join();
    pool.workers.clear();
    pool.stopping.store(false, std::memory_order_release);
}

int hires_threads_start(int count) {
    if (count <= 0)
        count = hires_hardware_threads();
    if (static_cast<int>(pool.workers.size()) + 1 == count)
        return count;
    hires_threads_stop();
    // Only the calling thread hands out batches, so the count cannot move here.
    const uint64_t batch = pool.batch.load(std::memory_order_relaxed);
    for (int i = 1; i < count; ++i)
        pool.workers.emplace_back(worker, batch);
    return count;
}

int hires_threads_count() {
    return static_cast<int>(pool.workers.size()) + 1;
}

void hires_threads_run(int tasks, void (*task)(void* context, int index), void* context) {
    if (pool.workers.empty() || tasks <= 1) {
        for (int i = 0; i < tasks; ++i)
            task(context, i);
        return;
    }
    pool.task = task;
    pool.context = context;
    pool.tasks = tasks;
    pool.next.store(0, std::memory_order_relaxed);
    pool.busy.store(static_cast<int>(pool.workers.size()), std::memory_order_relaxed);
    {
        // Under the lock, so that a worker about to sleep either sees the new count or
        // is already waiting when the wake comes.
        std::lock_guard<std::mutex> hold(pool.lock);
        pool.batch.fetch_add(1, std::memory_order_release);
    }
    pool.wake.notify_all();
    take_tasks();
    if (pool.held.load(std::memory_order_relaxed))
        for (int spin = 0; spin < SPINS && pool.busy.load(std::memory_order_acquire) != 0; ++spin)
            relax();
    std::unique_lock<std::mutex> hold(pool.lock);
    pool.done.wait(hold, [] { return pool.busy.load(std::memory_order_acquire) == 0; });
}

void hires_threads_hold() {
    pool.held.store(true, std::memory_order_release);
}

void hires_threads_release() {
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        pool.held.store(false, std::memory_order_release);
    }
    pool.wake.notify_all();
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
void hires_threads_hold() {}
void hires_threads_release() {}

#endif
