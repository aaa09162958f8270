// Worker threads for the high-resolution view, started once and reused every frame.
// Builds without threads (CORVANTA_NO_THREADS, or a browser build without them) run
// every task on the calling thread.
#pragma once

// Starts count - 1 workers beside the calling thread (count 0: one per core); a
// second call with another count replaces them. Returns the number of threads now
// sharing the work.
int hires_threads_start(int count);
void hires_threads_stop();
// Threads that share the work now (1 without workers).
int hires_threads_count();
// Cores of the machine (1 where that cannot be told, or without threads).
int hires_hardware_threads();

// Runs task(context, i) for i = 0..tasks-1, spread over the threads, and returns when
// all have run. The calling thread takes tasks too.
void hires_threads_run(int tasks, void (*task)(void* context, int index), void* context);

// Passes of one batch, run in order: no task of a pass starts before every task of the
// pass before it has ended, but the threads are woken once for all of them. Each thread
// owns the same run of a pass's tasks every time and runs it in order, then helps with
// the others' from their ends.
struct HiresPass {
    int tasks;
    void (*task)(void* context, int index);
};
constexpr int HIRES_MAX_PASSES = 4;
// Runs the passes (at most HIRES_MAX_PASSES) with one context, and returns when all
// have run.
void hires_threads_run_passes(const HiresPass* passes, int count, void* context);
