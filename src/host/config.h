#pragma once
// The application configuration: identifier, windows, security policy, embedded files.
#include <string>
#include <vector>

#include "host/embedded_files.h"

namespace tavro {

inline constexpr const char* kAppIdentifier = "com.nuvix.tavroplayer";

struct WindowConfig {
    std::string label;
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool decorations = true;
    bool transparent = false;
    bool visible = false;
    bool resizable = true;
};

struct AppConfig {
    std::string identifier = kAppIdentifier;
    std::string product_name;
    std::string version;
    std::vector<WindowConfig> windows;  // created by the host when the loop starts
    // Window labels the front end may create and operate on.
    std::vector<std::string> window_labels;
    const EmbeddedFile* files = nullptr;
    bool knows_window(const std::string& label) const;
};

// Builds the configuration (run on its own thread with an 8 MiB stack).
AppConfig build_app_context(const EmbeddedFile* files);

// Starts the configuration thread, waits for it and returns its result. A thread that
// cannot start is fatal; a failing build prints one line and exits with 101.
AppConfig build_config_on_thread(const EmbeddedFile* files);

}  // namespace tavro
