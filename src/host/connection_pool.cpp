/*
 * Runs queued tasks on detached threads, started on demand up to max_threads_ and ended after
 * linger_ without work. One mutex guards the queue and the counts, while tasks run outside it.
 * shutdown() lets the threads drain the queue, and the last one to end releases it.
 */
#include "host/connection_pool.h"

#include <system_error>
#include <thread>

namespace tavro {

ConnectionPool::~ConnectionPool() {
    shutdown();
}

void ConnectionPool::enqueue(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(fn));
    // Queued tasks are weighed against idle threads: with one idle and two queued, another thread
    // is started.
    if (idle_ >= tasks_.size()) {
        wake_.notify_one();
        return;
    }
    if (threads_ >= max_threads_) return;  // waits for the next free thread
    try {
        std::thread([this] { work(); }).detach();
        ++threads_;
    } catch (const std::system_error&) {
        // No thread to be had now: the task waits for one that frees up.
    }
}

void ConnectionPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        bool woken = wake_.wait_for(lock, linger_, [&] { return stopping_ || !tasks_.empty(); });
        --idle_;
        if (tasks_.empty()) {
            if (stopping_ || !woken) break;
            continue;
        }
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
    }
    if (--threads_ == 0) ended_.notify_all();
}

void ConnectionPool::shutdown() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    ended_.wait(lock, [&] { return threads_ == 0; });
}

}  // namespace tavro
