// A small pool of workers behind a bounded queue. Each job owns a copy of the
// screen (64 KB and the DAC), so the flight goes on while earlier frames encode.
#include "outputs/frame_writer.h"

#include "outputs/output_files.h"
#include "outputs/screen_png.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Frames pass from the flight's thread through a queue to the workers, who take them in order and
// write them with the lock released. One mutex guards the queue, the busy count and the failure
// state. The first failed write sticks: later submits are refused and jobs still queued are
// dropped unwritten. The calls must run start, submit, finish; finish drains the queue and joins
// the workers, after which the pool can be started again.
struct FrameWriter {
    std::mutex lock;
    std::condition_variable work_ready, room_ready, all_done;
    std::deque<std::unique_ptr<FrameJob>> queue;
    std::vector<std::thread> workers;
    size_t capacity = 0;
    size_t busy = 0; // jobs taken by a worker, not yet done
    bool stopping = false;
    bool failed = false;
    std::string error;
};
FrameWriter writer; // the one pool, idle until started

bool write_job(const FrameJob& job, std::string& error) {
    if (!job.png)
        return write_file_atomically(job.name, job.frame.indices.data(), job.frame.indices.size(),
                                     error);
    return write_screen_png(job.name, job.frame, job.scale, error);
}

void work() {
    std::unique_lock<std::mutex> hold(writer.lock);
    for (;;) {
        writer.work_ready.wait(hold, [] { return writer.stopping || !writer.queue.empty(); });
        if (writer.queue.empty())
            return; // stopping, and nothing left
        std::unique_ptr<FrameJob> job = std::move(writer.queue.front());
        writer.queue.pop_front();
        // Counted under the same hold of the lock as the pop, so finish cannot see an empty queue
        // and no busy worker while a job is in hand.
        ++writer.busy;
        writer.room_ready.notify_one();
        // After a failure jobs are still taken but not written, so the queue empties and finish
        // can return.
        const bool skip = writer.failed;
        hold.unlock();
        std::string error;
        const bool ok = skip || write_job(*job, error);
        hold.lock();
        --writer.busy;
        // Only the first message is kept. A submitter still waiting on a full queue is woken by
        // the next pop.
        if (!ok && !writer.failed) {
            writer.failed = true;
            writer.error = error;
        }
        if (writer.queue.empty() && writer.busy == 0)
            writer.all_done.notify_all();
    }
}

} // namespace

void frame_writer_start(int threads) {
    if (threads <= 0) {
        const int cores = static_cast<int>(std::thread::hardware_concurrency());
        // An unknown core count is reported as 0, which clamps to 1 worker; 16 cores give 8.
        threads = std::clamp(cores - 1, 1, 8); // one core stays with the flight
    }
    writer.stopping = false;
    writer.failed = false;
    writer.error.clear();
    writer.capacity = static_cast<size_t>(threads) * 2;
    for (int i = 0; i < threads; ++i)
        writer.workers.emplace_back(work);
}

bool frame_writer_submit(FrameJob& job) {
    std::unique_lock<std::mutex> hold(writer.lock);
    writer.room_ready.wait(hold,
                           [] { return writer.failed || writer.queue.size() < writer.capacity; });
    if (writer.failed)
        return false;
    // Moved only past the failure check, so a refused job is left as it was.
    writer.queue.push_back(std::make_unique<FrameJob>(std::move(job)));
    writer.work_ready.notify_one();
    return true;
}

bool frame_writer_failed(std::string* error) {
    std::lock_guard<std::mutex> hold(writer.lock);
    if (writer.failed && error)
        *error = writer.error;
    return writer.failed;
}

bool frame_writer_finish(std::string& error) {
    {
        std::unique_lock<std::mutex> hold(writer.lock);
        writer.all_done.wait(hold, [] { return writer.queue.empty() && writer.busy == 0; });
        // Set under the lock, so a worker cannot miss it between testing its condition and going
        // to sleep.
        writer.stopping = true;
    }
    writer.work_ready.notify_all();
    for (std::thread& t : writer.workers)
        t.join();
    writer.workers.clear();
    std::lock_guard<std::mutex> hold(writer.lock);
    if (writer.failed)
        error = writer.error;
    return !writer.failed;
}
