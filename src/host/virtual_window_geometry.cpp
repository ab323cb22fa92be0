// The geometry half of the virtual windows: monitors, positions, sizes and their limits.
#include "host/virtual_windows.h"

namespace tavro {

namespace {

// Turns position and size into edges: x 100 and width 800 span 100 to 900.
Rect rect_of(const WindowState& s) {
    return {s.x, s.y, s.x + s.width, s.y + s.height};
}

}  // namespace

// A window for which no monitor is found gets scale 1. This reads monitors_ without locking, so
// the caller must hold mutex_.
double VirtualWindows::scale_of(const WindowState& s) const {
    const Monitor* m = monitor_for(monitors_, rect_of(s));
    return m ? m->scale : 1;
}

// The common path of the setters here: f changes the stored state under the lock, the size is
// brought within the limits, and the listener hears of a real change. False means only that the
// label is unknown.
bool VirtualWindows::update_geometry(const std::string& label,
                                     const std::function<void(WindowState&, double)>& f) {
    WindowState now;
    bool moved = false, resized = false;
    GeometryListener listener;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(label);
        if (it == windows_.end()) return false;
        WindowState& s = it->second;
        const WindowState before = s;
        // Taken before f runs, so logical values and the limits use the scale of the place the
        // window is leaving.
        double scale = scale_of(s);
        f(s, scale);
        // Clamping follows every change, so a limit that f has just stored applies to the current
        // size at once.
        Size size = clamp_size({s.width, s.height}, s.min_size, s.max_size, scale);
        s.width = size.width;
        s.height = size.height;
        moved = s.x != before.x || s.y != before.y;
        resized = s.width != before.width || s.height != before.height;
        now = s;
        // The change may have put the window on another monitor, so the listener's copy gets the
        // scale of the new place.
        now.scale_factor = scale_of(s);
        listener = geometry_listener_;
    }
    // Called on copies after the lock is released, so the listener may call back into this class
    // and may be replaced meanwhile.
    if (listener && (moved || resized)) listener(label, now, moved, resized);
    return true;
}

void VirtualWindows::on_geometry_changed(GeometryListener listener) {
    std::lock_guard lock(mutex_);
    geometry_listener_ = std::move(listener);
}

void VirtualWindows::set_monitors(std::vector<Monitor> monitors) {
    std::lock_guard lock(mutex_);
    // Windows are neither moved nor resized here; the new scales count from their next update.
    monitors_ = std::move(monitors);
}

std::vector<Monitor> VirtualWindows::monitors() {
    std::lock_guard lock(mutex_);
    return monitors_;
}

std::optional<Monitor> VirtualWindows::current_monitor(const std::string& label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    const Monitor* m = monitor_for(monitors_, rect_of(it->second));
    if (!m) return std::nullopt;
    // Returned as a copy, because set_monitors may replace the list once the lock is gone.
    return *m;
}

bool VirtualWindows::set_position(const std::string& label, double x, double y, bool physical) {
    return update_geometry(label, [=](WindowState& s, double scale) {
        // Physical values go through the same conversion with scale 1.
        s.x = physical ? to_physical(x, 1) : to_physical(x, scale);
        s.y = physical ? to_physical(y, 1) : to_physical(y, scale);
    });
}

bool VirtualWindows::set_size(const std::string& label, double width, double height,
                              bool physical) {
    return update_geometry(label, [=](WindowState& s, double scale) {
        // A physical size is still subject to the limits, as update_geometry clamps after this.
        s.width = to_physical(width, physical ? 1 : scale);
        s.height = to_physical(height, physical ? 1 : scale);
    });
}

bool VirtualWindows::set_min_size(const std::string& label, std::optional<Size> logical) {
    // An empty value removes the limit. It is stored in logical units and applied with the
    // window's scale at each update.
    return update_geometry(label, [&](WindowState& s, double) { s.min_size = logical; });
}

bool VirtualWindows::set_max_size(const std::string& label, std::optional<Size> logical) {
    return update_geometry(label, [&](WindowState& s, double) { s.max_size = logical; });
}

// Position and size change in one update, so the listener gets a single call with both flags. If
// clamping alters the size, the left and top edges stay and the right and bottom ones shift.
bool VirtualWindows::move_to(const std::string& label, Rect physical) {
    return update_geometry(label, [&](WindowState& s, double) {
        s.x = physical.left;
        s.y = physical.top;
        s.width = physical.width();
        s.height = physical.height();
    });
}

bool VirtualWindows::set_ignore_cursor_events(const std::string& label, bool ignore) {
    // Uses update_geometry for its lookup and lock; the flag itself counts as neither a move nor a
    // resize, so it does not call the listener.
    return update_geometry(label,
                           [ignore](WindowState& s, double) { s.ignore_cursor_events = ignore; });
}

bool VirtualWindows::set_focusable(const std::string& label, bool focusable) {
    return update_geometry(label, [focusable](WindowState& s, double) { s.focusable = focusable; });
}

CloseHoldAnswer VirtualWindows::set_hold_close(const std::string& label, bool hold,
                                               std::optional<std::uint64_t> stream) {
    // Checked first so that a missing window is told apart from a stream that is not open; a
    // request without a stream gets the latter answer.
    if (!exists(label)) return CloseHoldAnswer::NoWindow;
    if (!stream || !holds_->set(label, *stream, hold)) return CloseHoldAnswer::StreamNotOpen;
    return CloseHoldAnswer::Done;
}

}  // namespace tavro
