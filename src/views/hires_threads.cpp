// A small pool: workers wait on a condition variable for a batch, take task numbers
// from one counter, and the last one to finish wakes the caller.
#include "views/hires_threads.h"

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define CORVANTA_NO_THREADS 1
#endif

#ifndef CORVANTA_NO_THREADS

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The pool and the batch it works on.
struct Pool {
    std::vector<std::thread> workers;
    std::mutex lock;
    std::condition_variable wake, done;
    uint64_t batch = 0; // counts batches handed out, so a worker sees each once
    bool stopping = false;
    void (*task)(void*, int) = nullptr;
    void* context = nullptr;
    int tasks = 0;
    std::atomic<int> next{0};
    int busy = 0; // workers still inside the batch
    ~Pool();
};
Pool pool;

void take_tasks() {
    for (;;) {
        const int i = pool.next.fetch_add(1, std::memory_order_relaxed);
        if (i >= pool.tasks)
            return;
        pool.task(pool.context, i);
    }
}

// A worker is told the batch count at its birth: the count runs on across restarts of
// the pool, so a new worker starting from 0 would run a batch that is not there.
void worker(uint64_t seen) {
    std::unique_lock<std::mutex> hold(pool.lock);
    for (;;) {
        pool.wake.wait(hold, [&] { return pool.stopping || pool.batch != seen; });
        if (pool.stopping)
            return;
        seen = pool.batch;
        hold.unlock();
        take_tasks();
        hold.lock();
        if (--pool.busy == 0)
            pool.done.notify_one();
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
        pool.stopping = true;
    }
    pool.wake.notify_all();
    for (std::thread& t : pool.workers)
        t.join();
    pool.workers.clear();
    pool.stopping = false;
}

int hires_threads_start(int count) {
    if (count <= 0)
        count = hires_hardware_threads();
    if (static_cast<int>(pool.workers.size()) + 1 == count)
        return count;
    hires_threads_stop();
    // Only the calling thread hands out batches, so the count cannot move here.
    const uint64_t batch = pool.batch;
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
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        pool.task = task;
        pool.context = context;
        pool.tasks = tasks;
        pool.next.store(0, std::memory_order_relaxed);
        pool.busy = static_cast<int>(pool.workers.size());
        ++pool.batch;
    }
    pool.wake.notify_all();
    take_tasks();
    std::unique_lock<std::mutex> hold(pool.lock);
    pool.done.wait(hold, [] { return pool.busy == 0; });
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

#endif
