#pragma once
// The async runtime: a fixed set of worker threads for tasks, a growing pool for blocking
// jobs, and a small pool for long computations. Nothing here uses coroutines; a task hands
// its job to the blocking pool (or its computation to the compute pool) with the reply as
// continuation and returns.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavro {

class ThreadPool {
public:
    ThreadPool(size_t min_threads, size_t max_threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void post(std::function<void()> fn);

private:
    void worker();

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;
    size_t max_threads_;
    bool stopping_ = false;
};

class TaskRuntime {
public:
    TaskRuntime();
    // Runs fn on a worker thread.
    void spawn(std::function<void()> fn) { workers_.post(std::move(fn)); }
    // Runs fn on the blocking pool; returns the job's number.
    std::uint64_t spawn_blocking(std::function<void(std::uint64_t job_id)> fn);
    // Runs fn on the compute pool: a few threads of its own, so that long computations (the
    // payload of a long lyrics text) queue behind each other and never hold up the workers.
    void spawn_compute(std::function<void()> fn) { compute_.post(std::move(fn)); }

private:
    ThreadPool workers_;
    ThreadPool blocking_;
    ThreadPool compute_;
    std::atomic<std::uint64_t> next_job_{1};
};

// A counting semaphore that is awaited on the blocking pool, never on a worker.
class Semaphore {
public:
    explicit Semaphore(int permits) : permits_(permits) {}
    class Permit {
    public:
        explicit Permit(Semaphore* s) : s_(s) {}
        Permit(Permit&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
        Permit(const Permit&) = delete;
        ~Permit() { release(); }
        void release() {
            if (s_) s_->release();
            s_ = nullptr;
        }

    private:
        Semaphore* s_;
    };
    Permit acquire();
    int available();

private:
    void release();
    std::mutex mutex_;
    std::condition_variable cv_;
    int permits_;
};

}  // namespace tavro
