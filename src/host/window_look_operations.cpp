/*
 * Registers the named operations that change or query a virtual window's look, and forwards focus
 * changes to the page. Each operation goes through checked, which settles the target label and
 * refuses one outside the configuration before the action runs. The actions then validate their
 * own part of the body, so a bad value is answered with an error and leaves the window as it was.
 * The lambdas keep a plain pointer to the windows, which must therefore outlive the registered
 * operations.
 */
#include "host/window_look_operations.h"

#include "host/app.h"
#include "host/virtual_windows.h"
#include "host/window_look.h"
#include "host/window_operation.h"

namespace tavro {

namespace {

template <class F>
HostOperation checked(F action) {
    // Leaves the caller check at its None default: the target label must be configured, while the
    // calling window is not tested.
    return on_configured_window(action);
}

}  // namespace

void add_window_look_operations(HostOperations& ops, VirtualWindows& windows) {
    VirtualWindows* w = &windows;
    ops.add("window-maximize", checked([w](const std::string& l, const Json&) {
                w->maximize(l);
                return Reply::null();
            }));
    ops.add("window-unmaximize", checked([w](const std::string& l, const Json&) {
                w->unmaximize(l);
                return Reply::null();
            }));
    ops.add("window-is-maximized", checked([w](const std::string& l, const Json&) {
                // A window without a state is answered as not maximized, not as an error.
                auto s = w->state(l);
                return Reply{true, s && s->maximized ? "true" : "false"};
            }));
    ops.add("window-set-always-on-top", checked([w](const std::string& l, const Json& body) {
                auto it = body.find("alwaysOnTop");
                if (it == body.end() || !it->is_boolean())
                    return Reply::error("alwaysOnTop must be true or false");
                w->set_topmost(l, it->get<bool>());
                return Reply::null();
            }));
    ops.add("window-set-background-color", checked([w](const std::string& l, const Json& body) {
                auto it = body.find("color");
                // A missing key and a malformed colour share one error. Null is refused too,
                // unlike the colour of window-set-effects, where null means none.
                auto color = it == body.end() ? std::nullopt : rgba_of(*it);
                if (!color) return Reply::error("color must be [r, g, b, a] with parts 0..255");
                w->set_background(l, *color);
                return Reply::null();
            }));
    ops.add("window-set-effects", checked([w](const std::string& l, const Json& body) {
                std::string error;
                auto r = effects_request_of(body, error);
                if (!r) return Reply::error(error);
                // Moving the names out leaves r->color intact, as it is a separate member.
                w->set_effects(l, std::move(r->effects), r->color);
                return Reply::null();
            }));
    ops.add("window-clear-effects", checked([w](const std::string& l, const Json&) {
                w->clear_effects(l);
                return Reply::null();
            }));
    ops.add("window-set-shadow", checked([w](const std::string& l, const Json& body) {
                auto it = body.find("shadow");
                if (it == body.end() || !it->is_boolean())
                    return Reply::error("shadow must be true or false");
                w->set_shadow(l, it->get<bool>());
                return Reply::null();
            }));
    // No pointer to follow here: a drag of a virtual window moves nothing.
    ops.add("window-start-dragging",
            checked([](const std::string&, const Json&) { return Reply::null(); }));
}

// The callback holds app by reference, so app must live for as long as windows can report a focus
// change.
void send_focus_changes(App& app, VirtualWindows& windows) {
    windows.on_focus_changed([&app](const std::string& label, bool focused) {
        app.emit_to(label, "window:focus-changed", focused ? "true" : "false");
    });
}

}  // namespace tavro
