/*
 * Stands in for the real host behind an App. On construction it connects itself as the backend of
 * its own app and creates a "main" window; emitted events are stored under a mutex for the test to
 * read, and an exit request only records its code.
 */
#pragma once
// A host for unit tests: records events, runs main-thread posts at once.
#include <mutex>
#include <string>
#include <vector>

#include "host/app.h"
#include "host/virtual_windows.h"

namespace tavro {

struct RecordedEvent {
    std::optional<std::string> target;
    std::string event;
    std::string payload;
};

class FakeHost : public HostBackend {
  public:
    FakeHost() : app(AppConfig{}, {"/usr/bin/tavro-player"}) {
        app.set_backend(this);
        windows_.create("main", false);
    }
    void emit(std::optional<std::string> target, std::string event, std::string payload) override {
        std::lock_guard lock(mutex_);
        events_.push_back({std::move(target), std::move(event), std::move(payload)});
    }
    WindowHost& windows() override { return windows_; }
    VirtualWindows& virtual_windows() { return windows_; }
    // Runs on the calling thread before returning, so a caller must not hold a lock that fn takes.
    void post_main(std::function<void()> fn) override { fn(); }
    void request_exit(int code) override { exit_code = code; }

    // Returns a copy, which stays valid while other threads emit.
    std::vector<RecordedEvent> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

    App app;
    std::optional<int> exit_code;

  private:
    std::mutex mutex_;
    std::vector<RecordedEvent> events_;
    VirtualWindows windows_;
};

}  // namespace tavro
