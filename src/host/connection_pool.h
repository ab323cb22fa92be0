#pragma once
// The threads that serve bridge connections. A connection keeps its thread while it lives (an
// event stream for hours), so a fixed pool would run dry: a task that finds no idle thread
// gets a new one, up to a high ceiling; threads left idle end after a while.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include <httplib.h>

namespace tavro {

class ConnectionPool final : public httplib::TaskQueue {
  public:
    ConnectionPool(std::size_t max_threads, std::chrono::milliseconds linger)
        : max_threads_(max_threads), linger_(linger) {}
    ~ConnectionPool() override;

    void enqueue(std::function<void()> fn) override;
    // Runs what is queued, then waits until every thread has ended.
    void shutdown() override;

  private:
    void work();

    const std::size_t max_threads_;
    const std::chrono::milliseconds linger_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::deque<std::function<void()>> tasks_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace tavro
