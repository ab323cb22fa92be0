#pragma once
// The window-system services that the shell commands use, provided by the host (X11 in
// the desktop host, fakes in the headless host; programs and the file manager are the
// session's own in both, unless a test asks the headless host for fakes) and registered as
// shared state.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/file_manager.h"
#include "platform/launcher.h"
#include "platform/topmost_guard.h"
#include "platform/tray.h"
#include "platform/window_rules.h"

namespace tavro {

struct PlatformServices {
    std::shared_ptr<TopmostGuard> guard;
    std::function<ForegroundWindow()> foreground;
    std::shared_ptr<Launcher> launcher;
    // Asks the session's file manager to show one item; false when none answered.
    std::function<bool(const std::string& uri)> show_items = [](const std::string& uri) {
        return file_manager_show_items({uri});
    };
    // Installs the mini-boundary on a window (the desktop host clamps its moves).
    std::function<void(const std::string& label)> install_mini_boundary;
    std::unique_ptr<Tray> tray;
    // Set by a test fake: the window-material capabilities to report instead of Linux's.
    std::mutex material_mutex;
    std::optional<WindowMaterialCapabilities> material_capabilities;
};

// Off at start; only the main window's move handler reads it.
std::atomic<bool>& mini_boundary_enabled();

}  // namespace tavro
