#pragma once
// The application handle: shared state, the runtime, events, windows and the host loop.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/config.h"
#include "host/runtime.h"
#include "host/state_store.h"
#include "host/window_host.h"

namespace tavro {

// Implemented by the headless host, the desktop host and the test fake.
class HostBackend {
public:
    virtual ~HostBackend() = default;
    // Sends an event to every window (target empty) or to one label. Never blocks on the
    // main thread; failures are dropped.
    virtual void emit(std::optional<std::string> target, std::string event,
                      std::string payload_json) = 0;
    virtual WindowHost& windows() = 0;
    // Runs fn on the main (event-loop) thread, later.
    virtual void post_main(std::function<void()> fn) = 0;
    virtual void request_exit(int code) = 0;
};

class App {
public:
    App(AppConfig config, std::vector<std::string> args);

    void set_backend(HostBackend* backend) { backend_ = backend; }
    HostBackend& backend() { return *backend_; }

    StateStore& state() { return state_; }
    TaskRuntime& runtime();
    const AppConfig& config() const { return config_; }
    // The process arguments, program path first, our own options removed.
    const std::vector<std::string>& args() const { return args_; }

    void emit(std::string event, std::string payload_json = "null");
    void emit_to(std::string label, std::string event, std::string payload_json = "null");
    WindowHost& windows() { return backend_->windows(); }
    void post_main(std::function<void()> fn) { backend_->post_main(std::move(fn)); }
    void request_exit(int code) { backend_->request_exit(code); }

    // The per-user application data folder; throws CommandError("unknown path").
    std::filesystem::path data_dir() const;

private:
    AppConfig config_;
    std::vector<std::string> args_;
    StateStore state_;
    HostBackend* backend_ = nullptr;
    std::once_flag runtime_once_;
    std::unique_ptr<TaskRuntime> runtime_;
};

}  // namespace tavro
