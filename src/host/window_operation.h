#pragma once
// Host operations that act on one window: which window, and the check that it is ours.
#include <string>

#include "host/app.h"
#include "host/host_operations.h"

namespace tavro {

// `label` of the body, else the calling window.
inline std::string window_label_of(const Json& body, const std::string& caller) {
    auto it = body.find("label");
    return it != body.end() && it->is_string() ? it->get<std::string>() : caller;
}

enum class CallerCheck { None, Configured };

// Wraps `action(label, body)`: the window (and with `CallerCheck::Configured` the caller) must
// be one of the configuration's windows.
template <class F>
HostOperation on_configured_window(F action, CallerCheck caller_check = CallerCheck::None) {
    return [action, caller_check](App& app, const Json& body, const std::string& caller) -> Reply {
        std::string label = window_label_of(body, caller);
        bool caller_ok = caller_check == CallerCheck::None || app.config().knows_window(caller);
        if (!caller_ok || !app.config().knows_window(label)) {
            return Reply::error("window label `" + label + "` is not part of the configuration");
        }
        return action(label, body);
    };
}

}  // namespace tavro
