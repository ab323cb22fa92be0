/*
 * Runs one task at a time on a thread that the first accepted task starts and that is kept until
 * destruction; the mutex guards the task slot and both flags.
 */
#include "base/side_thread.h"

#include <system_error>

namespace tavro {

SideThread::~SideThread() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool SideThread::try_start(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    if (busy_ || stop_) return false;
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { loop(); });
        } catch (const std::system_error&) {
            return false;
        }
    }
    task_ = std::move(task);
    busy_ = true;
    lock.unlock();
    wake_.notify_one();
    return true;
}

void SideThread::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || task_; });
        // A task handed over before stop_ was set still runs, and the destructor waits for it: the
        // loop ends only when the slot is empty.
        if (!task_) return;  // stopping with nothing to do
        auto task = std::move(task_);
        task_ = nullptr;
        lock.unlock();
        task();
        task = nullptr;  // what it holds goes before the next caller may start
        lock.lock();
        busy_ = false;
    }
}

}  // namespace tavro
