#include "host/virtual_windows.h"

namespace tavro {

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
        std::map<std::string, bool> before;
        for (auto& [name, s] : windows_) before[name] = s.focused;
        f(it->second);
        for (auto& [name, s] : windows_) {
            if (before[name] != s.focused) changed.emplace_back(name, s.focused);
        }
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
    std::lock_guard lock(mutex_);
    if (windows_.count(label)) return false;
    WindowState s;
    s.label = label;
    s.visible = visible;
    windows_[label] = s;
    handles_[label] = next_handle_++;
    return true;
}

bool VirtualWindows::destroy(const std::string& label) {
    std::lock_guard lock(mutex_);
    handles_.erase(label);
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
    return it->second;
}

std::vector<std::string> VirtualWindows::labels() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (auto& [name, s] : windows_) out.push_back(name);
    return out;
}

}  // namespace tavro
