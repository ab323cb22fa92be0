/*
 * Keeps simulated windows as records in a map by label, guarded by one mutex, with handle numbers
 * drawn from a counter. Plain setters go through update, which finds the record and runs a small
 * change on it under the lock. Hiding, minimizing and focusing go through update_focus, which
 * compares the focus flags before and after and tells the listener once the lock is released.
 * Queries return copies, so callers hold no reference into the map. The mutex is not recursive, so
 * a change passed to either helper must not call another locking method.
 */
#include "host/virtual_windows.h"

namespace tavro {

// For an unknown label f never runs and the result is false, which is how the setters built on
// this report a missing window.
template <class F>
bool VirtualWindows::update(const std::string& label, F&& f) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return false;
    f(it->second);
    return true;
}

template <class F>
bool VirtualWindows::update_focus(const std::string& label, F&& f) {
    std::vector<std::pair<std::string, bool>> changed;
    FocusListener listener;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(label);
        if (it == windows_.end()) return false;
        // With A focused and B given the focus, before is {A: true, B: false}, so changed receives
        // (A, false) and (B, true), in label order. A window that already had the focus yields no
        // entry and no call.
        std::map<std::string, bool> before;
        for (auto& [name, s] : windows_) before[name] = s.focused;
        f(it->second);
        for (auto& [name, s] : windows_) {
            if (before[name] != s.focused) changed.emplace_back(name, s.focused);
        }
        // Copied under the lock because on_focus_changed may replace the member while the calls
        // below run. Calling it after the lock is released lets a listener query or change windows
        // without a deadlock.
        listener = focus_listener_;
    }
    if (listener) {
        for (auto& [name, focused] : changed) listener(name, focused);
    }
    return true;
}

void VirtualWindows::on_focus_changed(FocusListener listener) {
    std::lock_guard lock(mutex_);
    focus_listener_ = std::move(listener);
}

bool VirtualWindows::create(const std::string& label, bool visible) {
    WindowConfig c;
    c.label = label;
    c.title = label;
    c.width = 800;
    c.height = 600;
    c.visible = visible;
    return create(c);
}

bool VirtualWindows::create(const WindowConfig& c) {
    std::lock_guard lock(mutex_);
    // A duplicate label leaves the existing window and its handle untouched.
    if (windows_.count(c.label)) return false;
    WindowState s;
    s.label = c.label;
    s.title = c.title;
    s.visible = c.visible;
    s.topmost = c.always_on_top;
    s.shadow = c.shadow;
    s.focusable = c.focusable;
    s.skip_taskbar = c.skip_taskbar;
    s.decorations = c.decorations;
    s.transparent = c.transparent;
    s.resizable = c.resizable;
    // A limit counts only when both its sides are positive: 400 by 0 sets none.
    if (c.min_width > 0 && c.min_height > 0) s.min_size = Size{c.min_width, c.min_height};
    if (c.max_width > 0 && c.max_height > 0) s.max_size = Size{c.max_width, c.max_height};
    // Centred windows go to the first monitor, placed ones to the monitor at their position
    // (taken as physical: exact on monitors of scale 1).
    const bool placed = !c.centered && c.x && c.y;
    const Monitor* m = monitors_.empty() ? nullptr : &monitors_.front();
    // The one-pixel rectangle makes monitor_for pick the monitor that contains the point, or the
    // nearest one when the point is off them all. It yields null without monitors, hence the
    // fallback scale of 1.
    if (placed) m = monitor_for(monitors_, {*c.x, *c.y, *c.x + 1, *c.y + 1});
    double scale = m ? m->scale : 1;
    if (placed) {
        s.x = to_physical(*c.x, scale);
        s.y = to_physical(*c.y, scale);
    }
    // The size must be final before centring, which depends on it. At scale 1.5, 800x600 becomes
    // 1200x900 before the limits apply.
    Size size = clamp_size({to_physical(c.width, scale), to_physical(c.height, scale)}, s.min_size,
                           s.max_size, scale);
    s.width = size.width;
    s.height = size.height;
    if (!placed) {
        // On the default monitor 800x600 lands at (560, 220) in the 1920x1040 work area. Without
        // monitors the area equals the window, which gives (0, 0).
        Rect r = centred_in(m ? m->work : Rect{0, 0, size.width, size.height}, size);
        s.x = r.left;
        s.y = r.top;
    }
    s.scale_factor = scale;
    windows_[c.label] = s;
    // The counter only goes up, so a label destroyed and created again gets a new handle.
    handles_[c.label] = next_handle_++;
    return true;
}

bool VirtualWindows::destroy(const std::string& label) {
    std::lock_guard lock(mutex_);
    handles_.erase(label);
    holds_->forget_window(label);
    return windows_.erase(label) > 0;
}

bool VirtualWindows::exists(const std::string& label) {
    std::lock_guard lock(mutex_);
    return windows_.count(label) > 0;
}

bool VirtualWindows::is_visible(const std::string& label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    return it != windows_.end() && it->second.visible;
}

bool VirtualWindows::unminimize(const std::string& label) {
    return update(label, [](WindowState& s) { s.minimized = false; });
}

bool VirtualWindows::minimize(const std::string& label) {
    return update_focus(label, [](WindowState& s) {
        s.minimized = true;
        s.focused = false;
    });
}

bool VirtualWindows::maximize(const std::string& label) {
    return update(label, [](WindowState& s) { s.maximized = true; });
}

bool VirtualWindows::unmaximize(const std::string& label) {
    return update(label, [](WindowState& s) { s.maximized = false; });
}

bool VirtualWindows::set_background(const std::string& label, const Rgba& color) {
    return update(label, [&color](WindowState& s) { s.background = color; });
}

bool VirtualWindows::set_effects(const std::string& label, std::vector<std::string> effects,
                                 std::optional<Rgba> color) {
    return update(label, [&](WindowState& s) {
        s.effects = std::move(effects);
        s.effect_color = color;
    });
}

bool VirtualWindows::clear_effects(const std::string& label) {
    return update(label, [](WindowState& s) {
        s.effects.clear();
        s.effect_color.reset();
    });
}

bool VirtualWindows::set_shadow(const std::string& label, bool on) {
    return update(label, [on](WindowState& s) { s.shadow = on; });
}

bool VirtualWindows::show(const std::string& label) {
    return update(label, [](WindowState& s) { s.visible = true; });
}

bool VirtualWindows::hide(const std::string& label) {
    return update_focus(label, [](WindowState& s) {
        s.visible = false;
        s.focused = false;
    });
}

bool VirtualWindows::set_focus(const std::string& label) {
    // Only one window holds the focus; the one given takes it from the others.
    std::string target = label;
    // The callback ignores the record it is given and walks the whole map, which relies on
    // update_focus holding the mutex. For an unknown label it does not run, so the present holder
    // keeps the focus.
    return update_focus(label, [this, &target](WindowState&) {
        for (auto& [name, s] : windows_) s.focused = name == target;
    });
}

bool VirtualWindows::set_topmost(const std::string& label, bool on) {
    return update(label, [on](WindowState& s) { s.topmost = on; });
}

bool VirtualWindows::set_dark(const std::string& label, bool dark) {
    return update(label, [dark](WindowState& s) { s.dark = dark; });
}

std::optional<std::uintptr_t> VirtualWindows::native_handle(const std::string& label) {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(label);
    if (it == handles_.end()) return std::nullopt;
    return it->second;
}

std::optional<WindowState> VirtualWindows::state(const std::string& label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    // Scale and close hold are filled in on the copy at each query, so the values stored in the
    // record are not what callers see.
    WindowState s = it->second;
    s.scale_factor = scale_of(s);
    s.hold_close = holds_->held(label);
    return s;
}

std::vector<std::string> VirtualWindows::labels() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (auto& [name, s] : windows_) out.push_back(name);
    return out;
}

}  // namespace tavro
