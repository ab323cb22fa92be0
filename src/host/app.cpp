/*
 * Keeps the configuration and arguments, starts the task runtime on first use and passes events to
 * the backend.
 */
#include "host/app.h"

#include "platform/data_folder.h"

namespace tavro {

App::App(AppConfig config, std::vector<std::string> args)
    : config_(std::move(config)), args_(std::move(args)) {}

TaskRuntime& App::runtime() {
    // Threads may race here and still share one runtime.
    std::call_once(runtime_once_, [this] { runtime_ = std::make_unique<TaskRuntime>(); });
    return *runtime_;
}

void App::emit(std::string event, std::string payload_json) {
    // Without a backend the event is dropped; nullopt addresses every window.
    if (backend_) backend_->emit(std::nullopt, std::move(event), std::move(payload_json));
}

void App::emit_to(std::string label, std::string event, std::string payload_json) {
    if (backend_) backend_->emit(std::move(label), std::move(event), std::move(payload_json));
}

std::filesystem::path App::data_dir() const { return app_data_dir(config_.identifier); }

}  // namespace tavro
