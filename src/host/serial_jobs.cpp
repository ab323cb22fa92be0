/*
 * Queues functions and lets a single drain on the blocking pool run them in order, with running_
 * deciding whether a post must start one.
 */
#include "host/serial_jobs.h"

namespace tavro {

void SerialJobs::post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(fn));
        if (running_) return;
        running_ = true;
    }
    // The shared pointer keeps this object alive until the drain ends, so a shared_ptr must own it
    // already.
    runtime_.spawn_blocking([self = shared_from_this()](std::uint64_t) { self->drain(); });
}

void SerialJobs::after_queued(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        if (running_) {
            queue_.push_back(std::move(fn));
            return;
        }
    }
    fn();
}

void SerialJobs::drain() {
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                // Cleared under the same lock as the empty check; otherwise a job posted in
                // between would find running_ set and stay in the queue.
                running_ = false;
                return;
            }
            fn = std::move(queue_.front());
            queue_.pop_front();
        }
        fn();
    }
}

}  // namespace tavro
