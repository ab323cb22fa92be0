#pragma once
// Windows of the headless host: records with the state a real window would report.
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "host/close_holds.h"
#include "host/config.h"
#include "host/window_geometry.h"
#include "host/window_host.h"

namespace tavro {

class VirtualWindows : public WindowHost, public WindowGeometryHost {
  public:
    // A window of 800x600 logical pixels in the middle of the first monitor.
    bool create(const std::string& label, bool visible);
    // Placed on the monitors as the configuration asks; false when the label exists.
    bool create(const WindowConfig& config);
    bool destroy(const std::string& label);

    bool exists(const std::string& label) override;
    bool is_visible(const std::string& label) override;
    bool unminimize(const std::string& label) override;
    bool show(const std::string& label) override;
    bool hide(const std::string& label) override;
    bool set_focus(const std::string& label) override;
    bool set_topmost(const std::string& label, bool on) override;
    bool set_dark(const std::string& label, bool dark) override;
    bool minimize(const std::string& label);
    bool maximize(const std::string& label);
    bool unmaximize(const std::string& label);
    bool set_background(const std::string& label, const Rgba& color);
    bool set_effects(const std::string& label, std::vector<std::string> effects,
                     std::optional<Rgba> color);
    bool clear_effects(const std::string& label);
    bool set_shadow(const std::string& label, bool on);

    // Called (outside the lock) with a window whose focus changed and its new focus.
    using FocusListener = std::function<void(const std::string& label, bool focused)>;
    void on_focus_changed(FocusListener listener);
    // Geometry (virtual_window_geometry.cpp). Logical values use the scale of the monitor
    // the window is on.
    void set_monitors(std::vector<Monitor> monitors);
    std::vector<Monitor> monitors() override;
    std::optional<Monitor> current_monitor(const std::string& label) override;
    bool set_position(const std::string& label, double x, double y, bool physical) override;
    bool set_size(const std::string& label, double width, double height, bool physical) override;
    bool set_min_size(const std::string& label, std::optional<Size> logical) override;
    bool set_max_size(const std::string& label, std::optional<Size> logical) override;
    // The user moving or resizing the window to a physical rectangle.
    bool move_to(const std::string& label, Rect physical);
    bool set_ignore_cursor_events(const std::string& label, bool ignore) override;
    bool set_focusable(const std::string& label, bool focusable) override;
    // Needs the calling page's open event stream: the hold goes when that stream ends.
    CloseHoldAnswer set_hold_close(const std::string& label, bool hold,
                                   std::optional<std::uint64_t> stream) override;
    // The pages' event streams opening and ending; shared, as a stream may end on its own
    // thread while the host goes.
    std::shared_ptr<CloseHolds> close_holds() { return holds_; }

    // Called (outside the lock) after a window's position or size changed.
    using GeometryListener = std::function<void(const std::string& label, const WindowState& now,
                                                bool moved, bool resized)>;
    void on_geometry_changed(GeometryListener listener);

    std::optional<std::uintptr_t> native_handle(const std::string& label) override;
    std::optional<WindowState> state(const std::string& label) override;
    std::vector<std::string> labels() override;

  private:
    template <class F>
    bool update(const std::string& label, F&& f);
    // Runs f under the lock and reports every window whose focus it changed.
    template <class F>
    bool update_focus(const std::string& label, F&& f);
    // Runs f with the window and its monitor's scale under the lock, keeps its size within
    // the limits and reports a change of position or size.
    bool update_geometry(const std::string& label,
                         const std::function<void(WindowState&, double scale)>& f);
    // Under the lock.
    double scale_of(const WindowState& s) const;
    std::mutex mutex_;
    std::shared_ptr<CloseHolds> holds_ = std::make_shared<CloseHolds>();
    FocusListener focus_listener_;
    GeometryListener geometry_listener_;
    std::vector<Monitor> monitors_ = default_monitors();
    std::map<std::string, WindowState> windows_;
    std::map<std::string, std::uintptr_t> handles_;
    std::uintptr_t next_handle_ = 0x1001;
};

}  // namespace tavro
