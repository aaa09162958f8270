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

// Between these two, workers that finish a batch wait for the next one awake (a short
// spin) instead of asleep, so that a frame of several batches in a row does not pay a
// wake-up for each; after the end they sleep again. Called by the thread that runs
// the batches.
void hires_threads_hold();
void hires_threads_release();
