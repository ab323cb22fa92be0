#pragma once
// What the back end needs of the windows, by label. Both hosts implement it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

using Rgba = std::array<int, 4>;

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

struct WindowState {
    std::string label;
    bool visible = false;
    bool minimized = false;
    bool focused = false;
    bool topmost = false;
    bool dark = false;
    bool maximized = false;
    // What the page asked of the window's look; the desktop host paints the background
    // colour, and effects and shadow have no meaning on Linux.
    std::optional<Rgba> background;
    std::vector<std::string> effects;
    std::optional<Rgba> effect_color;
    bool shadow = true;
    // Geometry in physical pixels; the limits in logical pixels, none when unset.
    std::string title;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    double scale_factor = 1;
    std::optional<Size> min_size;
    std::optional<Size> max_size;
    bool ignore_cursor_events = false;
    bool focusable = true;
    bool skip_taskbar = false;
    bool decorations = true;
    bool transparent = false;
    bool resizable = true;
    // A close request of the user only reaches the page while the page holds the close.
    bool hold_close = false;
};

class WindowHost {
  public:
    virtual ~WindowHost() = default;
    virtual bool exists(const std::string& label) = 0;
    // False for a missing window or a failed query.
    virtual bool is_visible(const std::string& label) = 0;
    // Each returns false when the window is missing or the request fails.
    virtual bool unminimize(const std::string& label) = 0;
    virtual bool show(const std::string& label) = 0;
    virtual bool hide(const std::string& label) = 0;
    virtual bool set_focus(const std::string& label) = 0;
    virtual bool set_topmost(const std::string& label, bool on) = 0;
    virtual bool set_dark(const std::string& label, bool dark) = 0;
    // A native handle when the host has one (X11 window id in the desktop host).
    virtual std::optional<std::uintptr_t> native_handle(const std::string& label) = 0;
    virtual std::optional<WindowState> state(const std::string& label) = 0;
    virtual std::vector<std::string> labels() = 0;
};

}  // namespace tavro
