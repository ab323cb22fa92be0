#pragma once
// Jobs that run one at a time, in the order they were posted, on the runtime's blocking pool.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "host/runtime.h"

namespace tavro {

class SerialJobs : public std::enable_shared_from_this<SerialJobs> {
  public:
    explicit SerialJobs(TaskRuntime& runtime) : runtime_(runtime) {}

    void post(std::function<void()> fn);
    // Runs fn at once when no job is queued or running, else as a job after them.
    void after_queued(std::function<void()> fn);

  private:
    void drain();

    TaskRuntime& runtime_;
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    bool running_ = false;  // a drain is on the pool; it empties the queue before it ends
};

}  // namespace tavro
