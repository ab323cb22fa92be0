/*
 * Judges window geometry, window class names and system build numbers, and writes two of the
 * results as JSON. The fullscreen test combines one class list with the monitor comparison, while
 * the other list tells the topmost guard which windows belong to the shell. Nothing here asks the
 * window system or keeps state, so callers gather the facts first.
 */
#include "platform/window_rules.h"

#include <array>
#include <cstdlib>

#include "base/json_writer.h"

namespace tavro {

// Moves the rectangle without resizing it. The right and bottom edges are checked last and so win
// when it is too large: with a work area from 0 to 1000, a span of 100 to 1300 becomes -200 to
// 1000.
Rect clamp_to_work_area(Rect r, Rect work) {
    const int w = r.width();
    const int h = r.height();
    if (r.left < work.left) {
        r.left = work.left;
        r.right = work.left + w;
    }
    if (r.top < work.top) {
        r.top = work.top;
        r.bottom = work.top + h;
    }
    if (r.right > work.right) {
        r.right = work.right;
        r.left = work.right - w;
    }
    if (r.bottom > work.bottom) {
        r.bottom = work.bottom;
        r.top = work.bottom - h;
    }
    return r;
}

// Position and size may each be off by up to 2. On a 1920 by 1080 monitor a height of 1078 still
// counts, but 1040, which leaves room for a taskbar, does not.
bool covers_monitor(Rect window, Rect monitor) {
    constexpr int kTolerance = 2;
    return std::abs(window.left - monitor.left) <= kTolerance &&
           std::abs(window.top - monitor.top) <= kTolerance &&
           std::abs(window.width() - monitor.width()) <= kTolerance &&
           std::abs(window.height() - monitor.height()) <= kTolerance;
}

bool is_fullscreen_excluded_class(std::string_view c) {
    static constexpr std::array<std::string_view, 7> kExcluded = {
        "Progman",       "WorkerW",          "CabinetWClass",           "ExploreWClass",
        "Shell_TrayWnd", "SHELLDLL_DefView", "NotifyIconOverflowWindow"};
    for (auto name : kExcluded) {
        if (c == name) return true;
    }
    return false;
}

// An unknown class does not rule a window out, but an unknown rectangle or monitor does, since
// there is nothing to compare.
bool foreground_is_fullscreen(const ForegroundWindow& w) {
    if (!w.exists || !w.visible || w.minimized || w.own_process) return false;
    if (w.desktop_or_dock) return false;
    if (w.window_class && is_fullscreen_excluded_class(*w.window_class)) return false;
    if (!w.rect || !w.monitor) return false;
    return covers_monitor(*w.rect, *w.monitor);
}

// Exact, case-sensitive match. Unlike the fullscreen list, this one leaves out CabinetWClass and
// ExploreWClass, so focus moving to those does not raise the guarded window.
bool is_shell_window_class(std::string_view c) {
    static constexpr std::array<std::string_view, 8> kShell = {
        "WorkerW",        "Progman",          "Shell_TrayWnd",          "TrayNotifyWnd",
        "DV2ControlHost", "SHELLDLL_DefView", "Shell_SecondaryTrayWnd", "NotifyIconOverflowWindow"};
    for (auto name : kShell) {
        if (c == name) return true;
    }
    return false;
}

void ForegroundFullscreenState::write_json(JsonWriter& w) const {
    w.begin_object().field("isFullscreen", is_fullscreen).end_object();
}

void WindowMaterialCapabilities::write_json(JsonWriter& w) const {
    w.begin_object()
        .field("isWindows", is_windows)
        .field("supportsAcrylic", supports_acrylic)
        .field("supportsMica", supports_mica)
        .field("supportsBlur", supports_blur)
        .field("systemTransparencyEnabled", system_transparency_enabled)
        .field("windowsBuildNumber", windows_build_number)
        .end_object();
}

// The support flags follow from the build number alone and keep their defaults without one. Build
// 19045 gets acrylic and blur, 22000 gets all three, and 22621 gets acrylic and mica but no blur.
WindowMaterialCapabilities material_capabilities(bool is_windows,
                                                 std::optional<std::uint32_t> build,
                                                 std::optional<bool> transparency) {
    WindowMaterialCapabilities c;
    c.is_windows = is_windows;
    c.windows_build_number = build;
    c.system_transparency_enabled = transparency;
    if (build) {
        c.supports_acrylic = *build >= 17763;
        c.supports_mica = *build >= 22000;
        c.supports_blur = *build >= 10240 && *build <= 22620;
    }
    return c;
}

}  // namespace tavro
