#pragma once
// One long-lived thread for work that runs beside its caller, one task at a time. It is kept
// for the process, so that what its tasks allocate stays in one heap arena from call to call:
// a new thread each time may take another arena and leave its freed memory there.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tavro {

class SideThread {
  public:
    SideThread() = default;
    SideThread(const SideThread&) = delete;
    SideThread& operator=(const SideThread&) = delete;
    ~SideThread();

    // Starts `task` on the thread and returns true, or returns false when the thread is busy
    // with another task (or cannot be started); the caller then runs the work itself. A task
    // must not throw.
    bool try_start(std::function<void()> task);

  private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> task_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace tavro
