/*
 * Keeps the register of held shortcuts in step with the backend's grabs and passes key events to
 * the window label that registered them. Shortcuts are compared as parsed accelerators, so
 * spelling does not matter. One mutex guards the register and is held during grab and ungrab, so a
 * backend must not call back into this class from them.
 */
#include "platform/global_shortcuts.h"

#include <set>

namespace tavro {

std::optional<std::string> GlobalShortcuts::register_all(const std::vector<std::string>& shortcuts,
                                                         const std::string& label) {
    std::vector<std::pair<Accelerator, std::string>> wanted;
    std::set<Accelerator> seen;
    std::lock_guard lock(mutex_);
    for (const auto& s : shortcuts) {
        auto a = parse_accelerator(s);
        if (!a) return "invalid shortcut `" + s + "`";
        // The seen set catches repeats within one call, such as "Ctrl+P" beside "control+p",
        // before anything is grabbed.
        if (held_.count(*a) || !seen.insert(*a).second) {
            return "shortcut `" + s + "` is already registered";
        }
        wanted.emplace_back(*a, s);
    }
    // If the third grab is refused, the first two are released again, and held_ is still
    // untouched.
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (!backend_->grab(wanted[i].first)) {
            for (size_t j = 0; j < i; ++j) backend_->ungrab(wanted[j].first);
            return "shortcut `" + wanted[i].second + "` is already held by another program";
        }
    }
    for (auto& [a, text] : wanted) held_[a] = Held{text, label};
    return std::nullopt;
}

std::optional<std::string> GlobalShortcuts::unregister(const std::vector<std::string>& shortcuts) {
    std::vector<Accelerator> parsed;
    for (const auto& s : shortcuts) {
        auto a = parse_accelerator(s);
        if (!a) return "invalid shortcut `" + s + "`";
        parsed.push_back(*a);
    }
    std::lock_guard lock(mutex_);
    for (const auto& a : parsed) {
        auto it = held_.find(a);
        if (it == held_.end()) continue;
        backend_->ungrab(a);
        held_.erase(it);
    }
    return std::nullopt;
}

void GlobalShortcuts::unregister_all() {
    std::lock_guard lock(mutex_);
    for (const auto& [a, held] : held_) backend_->ungrab(a);
    held_.clear();
}

bool GlobalShortcuts::is_registered(const std::string& shortcut) {
    auto a = parse_accelerator(shortcut);
    std::lock_guard lock(mutex_);
    return a && held_.count(*a);
}

bool GlobalShortcuts::key_event(const Accelerator& a, KeyState state) {
    // Copied out so that deliver_ runs without the mutex; a handler may then register or
    // unregister shortcuts without deadlock.
    Held held;
    {
        std::lock_guard lock(mutex_);
        auto it = held_.find(a);
        if (it == held_.end()) return false;
        held = it->second;
    }
    deliver_(held.label, held.text, state);
    return true;
}

}  // namespace tavro
