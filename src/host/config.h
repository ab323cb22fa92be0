#pragma once
// The application configuration: identifier, windows, security policy, embedded files, icon.
#include <optional>
#include <string>
#include <vector>

#include "host/embedded_files.h"
#include "host/window_icon.h"

namespace tavro {

inline constexpr const char* kAppIdentifier = "com.nuvix.tavroplayer";

struct WindowConfig {
    std::string label;
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    int max_width = 0;  // 0: no limit
    int max_height = 0;
    // Logical; without both the window is centred.
    std::optional<int> x;
    std::optional<int> y;
    std::string url = "/";
    bool decorations = true;
    bool transparent = false;
    bool visible = false;
    bool resizable = true;
    bool centered = true;
    bool shadow = true;
    bool file_drop = true;
    bool zoom_keys = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool focusable = true;
};

// The page's security policy: fixed directives plus, on every serving of the entry, one
// hash per script file and a fresh style nonce.
struct SecurityPolicy {
    std::vector<std::string> script_hashes;  // "sha256-<base64>"
    // The one outside origin the page may fetch from: the update check's API.
    std::string update_api_origin = "https://api.github.com";
    // The policy text for one serving of the entry.
    std::string header(const std::string& style_nonce) const;
};

// Placeholder that the entry's inline style carries in its nonce attribute.
inline constexpr const char* kStyleNoncePlaceholder = "__TAVRO_STYLE_NONCE__";

struct AppConfig {
    std::string identifier = kAppIdentifier;
    std::string product_name;
    std::string version;
    // Where the update check asks for the latest release (also named in connect-src).
    std::string update_api_base = "https://api.github.com";
    std::vector<WindowConfig> windows;  // created by the host when the loop starts
    // Window labels the front end may create and operate on.
    std::vector<std::string> window_labels;
    const EmbeddedFile* files = nullptr;
    SecurityPolicy security;
    // The opener's URL scope and the asset scope ("**": any local path).
    std::vector<std::string> opener_scope = {"mailto:*", "tel:*", "http://*", "https://*"};
    std::string asset_scope = "**";
    // The windows' icon, which the tray also shows.
    WindowIcon default_icon;
    bool knows_window(const std::string& label) const;
};

// The update API origin that replaces the default for tests: an http or https origin with
// no path ("http://127.0.0.1:8123"); anything else gives none. It is written into the page's
// security policy, so only plain host and port characters pass.
std::optional<std::string> update_api_origin_override(const char* value);

// A fresh random nonce (base64 of 16 bytes) for one serving of the entry.
std::string fresh_style_nonce();

// The entry as served: the nonce placeholder replaced; files: the embedded table.
const EmbeddedFile* find_embedded_file(const EmbeddedFile* files, const std::string& path);

// Builds the configuration (run on its own thread with an 8 MiB stack).
AppConfig build_app_context(const EmbeddedFile* files);

// Starts the configuration thread, waits for it and returns its result. A thread that
// cannot start is fatal; a failing build prints one line and exits with 101.
AppConfig build_config_on_thread(const EmbeddedFile* files);

}  // namespace tavro
