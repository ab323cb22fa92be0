/*
 * Passes functions from other threads to the thread inside run(), through a queue under mutex_;
 * functions still queued at quit() are not run.
 */
#include "host/main_loop.h"

namespace tavro {

void MainLoop::post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(fn));
    }
    cv_.notify_one();
}

int MainLoop::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return exit_code_ || !queue_.empty(); });
        if (exit_code_) return *exit_code_;
        auto fn = std::move(queue_.front());
        queue_.pop_front();
        // Released during the call so that fn may itself post() or quit() without deadlock.
        lock.unlock();
        fn();
        lock.lock();
    }
}

void MainLoop::quit(int code) {
    {
        std::lock_guard lock(mutex_);
        // The first exit code wins.
        if (!exit_code_) exit_code_ = code;
    }
    cv_.notify_all();
}

}  // namespace tavro
