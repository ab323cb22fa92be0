#pragma once
// The main thread's loop for the headless host: runs posted functions in order until exit.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace tavro {

class MainLoop {
public:
    void post(std::function<void()> fn);
    // Runs until quit(); returns the exit code.
    int run();
    void quit(int code);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    std::optional<int> exit_code_;
};

}  // namespace tavro
