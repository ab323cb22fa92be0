#pragma once
// The window utilities' rules, free of any window system: the mini-boundary clamp, the
// foreground full-screen test and the window-material capabilities.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

class JsonWriter;

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// Keeps a proposed window rectangle inside the work area, edge by edge in the order left,
// top, right, bottom; the size is kept, so a window larger than the area ends on its right
// or bottom edge.
Rect clamp_to_work_area(Rect proposed, Rect work);

// Within 2 px of the monitor on each of left, top, width and height.
bool covers_monitor(Rect window, Rect monitor);

// What the window system reports about the foreground window; empty fields are unknown.
struct ForegroundWindow {
    bool exists = false;
    bool visible = false;
    bool minimized = false;
    bool own_process = false;
    std::optional<std::string> window_class;  // WM_CLASS class, unreadable when empty
    bool desktop_or_dock = false;             // _NET_WM_WINDOW_TYPE
    std::optional<Rect> rect;
    std::optional<Rect> monitor;
};

// Class names that are never full screen (the desktop, panels and file manager shells).
bool is_fullscreen_excluded_class(std::string_view window_class);
bool foreground_is_fullscreen(const ForegroundWindow& w);

// Windows whose events re-assert the guarded window: the shell's own windows.
bool is_shell_window_class(std::string_view window_class);

struct ForegroundFullscreenState {
    bool is_fullscreen = false;
    void write_json(JsonWriter& w) const;
};

struct WindowMaterialCapabilities {
    bool is_windows = false;
    bool supports_acrylic = false;
    bool supports_mica = false;
    bool supports_blur = false;
    std::optional<bool> system_transparency_enabled;
    std::optional<std::uint32_t> windows_build_number;
    void write_json(JsonWriter& w) const;
};

// The materials a Windows build supports; no build number supports none.
WindowMaterialCapabilities material_capabilities(bool is_windows,
                                                 std::optional<std::uint32_t> build,
                                                 std::optional<bool> transparency);

}  // namespace tavro
