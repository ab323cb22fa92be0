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
    return update(label, [](WindowState& s) {
        s.minimized = true;
        s.focused = false;
    });
}

bool VirtualWindows::show(const std::string& label) {
    return update(label, [](WindowState& s) { s.visible = true; });
}

bool VirtualWindows::hide(const std::string& label) {
    return update(label, [](WindowState& s) {
        s.visible = false;
        s.focused = false;
    });
}

bool VirtualWindows::set_focus(const std::string& label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return false;
    for (auto& [name, s] : windows_) s.focused = false;
    it->second.focused = true;
    return true;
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
