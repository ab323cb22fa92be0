/*
 * Runs posted functions on thread pools and hands out the permits of a counting semaphore. Each
 * pool has one queue, from which its workers take jobs in order and run them outside the lock.
 * TaskRuntime sets the sizes of its three pools, and Semaphore blocks the calling thread until a
 * permit is free.
 */
#include "host/runtime.h"

#include <algorithm>

namespace tavro {

ThreadPool::ThreadPool(size_t min_threads, size_t max_threads)
    : max_threads_(std::max(min_threads, max_threads)) {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < min_threads; ++i) threads_.emplace_back([this] { worker(); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    // Joined without the lock, which the workers need in order to finish.
    for (auto& t : threads_) {
        if (t.joinable()) t.join();
    }
}

void ThreadPool::post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(fn));
        // A thread that was notified but has not woken still counts as idle, so the count is held
        // against the whole queue: one idle thread and two queued jobs start another.
        if (idle_ < queue_.size() && threads_.size() < max_threads_) {
            threads_.emplace_back([this] { worker(); });
        }
    }
    cv_.notify_one();
}

void ThreadPool::worker() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        // Stopping ends a worker only once the queue is empty, so jobs already posted still run.
        if (queue_.empty()) return;  // stopping
        auto fn = std::move(queue_.front());
        queue_.pop_front();
        // Released so that other workers go on and fn may itself post to this pool.
        lock.unlock();
        fn();
        lock.lock();
    }
}

namespace {

// A quarter of the cores, one or two: the computations queue rather than take the machine.
std::size_t compute_threads() {
    // 4 cores give 1 thread, 8 or more give 2; an unknown count, reported as 0, gives 1.
    return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 4, 1, 2);
}

}  // namespace

TaskRuntime::TaskRuntime()
    : workers_(std::max(2u, std::thread::hardware_concurrency()),
               std::max(2u, std::thread::hardware_concurrency())),
      blocking_(0, 512),
      compute_(0, compute_threads()) {}

std::uint64_t TaskRuntime::spawn_blocking(std::function<void(std::uint64_t)> fn) {
    // The number is taken before posting, as the job may start before the caller has it.
    std::uint64_t id = next_job_++;
    blocking_.post([fn = std::move(fn), id] { fn(id); });
    return id;
}

Semaphore::Permit Semaphore::acquire() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return permits_ > 0; });
    --permits_;
    return Permit(this);
}

int Semaphore::available() {
    std::lock_guard lock(mutex_);
    return permits_;
}

void Semaphore::release() {
    {
        std::lock_guard lock(mutex_);
        ++permits_;
    }
    cv_.notify_one();
}

}  // namespace tavro
