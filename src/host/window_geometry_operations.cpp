/*
 * Registers the operations through which pages move, size and query windows, and links the virtual
 * windows' geometry listener to page events. A handler checks its body first, then makes one call
 * on the window host and turns the outcome into a reply. Bad input is answered before the host is
 * touched, and a false or empty result mostly becomes the missing window error. The handlers keep
 * references to the host object, so it must outlive the operations.
 */
#include "host/window_geometry_operations.h"

#include <cmath>

#include "host/app.h"
#include "host/virtual_windows.h"
#include "host/window_operation.h"

namespace tavro {

namespace {

// Gives the operations on a single window the same caller check; their actions then receive just
// the label and the body. The monitor lists are registered without it, as they concern no
// particular window.
template <class F>
HostOperation checked(F action) {
    return on_configured_window(action, CallerCheck::Configured);
}

std::optional<double> number(const Json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_number()) return std::nullopt;
    double v = it->get<double>();
    // The bound of a million either way, itself still accepted, keeps the rounding of limits to
    // int in range. Larger values are treated like a missing number.
    if (!std::isfinite(v) || std::fabs(v) > 1e6) return std::nullopt;
    return v;
}

// Missing and wrongly typed values look the same to the caller, which decides what that means:
// physical falls back to false, while ignore, focusable and hold are refused.
std::optional<bool> flag(const Json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

Reply missing(const std::string& label) {
    return Reply::error("window `" + label + "` does not exist");
}

Reply stream_not_open() {
    return Reply::error("stream must be the number of the caller's open event stream");
}

// {width, height} in logical pixels, or both null for no limit.
HostOperation limit_operation(WindowGeometryHost& w, bool min) {
    return checked([&w, min](const std::string& l, const Json& body) {
        std::optional<Size> limit;
        // An absent key counts as null, so an empty body also clears the limit. A width alone does
        // not clear it and fails the check below, since both sides are needed.
        bool cleared = body.value("width", Json(nullptr)).is_null() &&
                       body.value("height", Json(nullptr)).is_null();
        if (!cleared) {
            auto width = number(body, "width"), height = number(body, "height");
            if (!width || !height || *width <= 0 || *height <= 0)
                return Reply::error("width and height must be positive numbers, or both null");
            // Limits are stored as whole logical pixels, so 400.5 is kept as 401. They are scaled
            // to physical pixels when clamp_size applies them.
            limit = Size{int(std::lround(*width)), int(std::lround(*height))};
        }
        bool done = min ? w.set_min_size(l, limit) : w.set_max_size(l, limit);
        return done ? Reply::null() : missing(l);
    });
}

}  // namespace

// Serves both the moved event and the reply to window-outer-position, so a page can read the two
// with the same code. resized_payload does the same for sizes.
std::string moved_payload(int x, int y) {
    return Json{{"x", x}, {"y", y}}.dump();
}

std::string resized_payload(int width, int height) {
    return Json{{"width", width}, {"height", height}}.dump();
}

void add_window_geometry_operations(HostOperations& ops, WindowGeometryHost& windows) {
    WindowGeometryHost& w = windows;
    ops.add("window-set-position", checked([&w](const std::string& l, const Json& body) {
                auto x = number(body, "x"), y = number(body, "y");
                if (!x || !y) return Reply::error("x and y must be numbers");
                // Coordinates are logical unless the page says otherwise; the host does the
                // scaling, as it knows the window's monitor.
                bool physical = flag(body, "physical").value_or(false);
                return w.set_position(l, *x, *y, physical) ? Reply::null() : missing(l);
            }));
    ops.add("window-set-size", checked([&w](const std::string& l, const Json& body) {
                auto width = number(body, "width"), height = number(body, "height");
                if (!width || !height || *width <= 0 || *height <= 0)
                    return Reply::error("width and height must be positive numbers");
                bool physical = flag(body, "physical").value_or(false);
                return w.set_size(l, *width, *height, physical) ? Reply::null() : missing(l);
            }));
    ops.add("window-set-min-size", limit_operation(w, true));
    ops.add("window-set-max-size", limit_operation(w, false));
    ops.add("window-set-ignore-cursor-events",
            checked([&w](const std::string& l, const Json& body) {
                auto ignore = flag(body, "ignore");
                if (!ignore) return Reply::error("ignore must be true or false");
                return w.set_ignore_cursor_events(l, *ignore) ? Reply::null() : missing(l);
            }));
    ops.add("window-set-focusable", checked([&w](const std::string& l, const Json& body) {
                auto focusable = flag(body, "focusable");
                if (!focusable) return Reply::error("focusable must be true or false");
                return w.set_focusable(l, *focusable) ? Reply::null() : missing(l);
            }));
    ops.add("window-hold-close", checked([&w](const std::string& l, const Json& body) {
                auto hold = flag(body, "hold");
                if (!hold) return Reply::error("hold must be true or false");
                std::optional<std::uint64_t> stream;
                // An absent stream is passed on as none and left to the host to judge. One that is
                // present must be an unsigned integer: null, -1 and "3" are all refused here,
                // before the host is asked.
                if (auto it = body.find("stream"); it != body.end()) {
                    if (!it->is_number_unsigned()) return stream_not_open();
                    stream = it->get<std::uint64_t>();
                }
                switch (w.set_hold_close(l, *hold, stream)) {
                    case CloseHoldAnswer::Done:
                        return Reply::null();
                    case CloseHoldAnswer::NoWindow:
                        return missing(l);
                    // Leaves the switch to share the answer below with the malformed stream number
                    // above.
                    case CloseHoldAnswer::StreamNotOpen:
                        break;
                }
                return stream_not_open();
            }));
    ops.add("window-outer-position", checked([&w](const std::string& l, const Json&) {
                // state returns a snapshot, so both coordinates belong to the same moment.
                auto s = w.state(l);
                return s ? Reply{true, moved_payload(s->x, s->y)} : missing(l);
            }));
    ops.add("window-outer-size", checked([&w](const std::string& l, const Json&) {
                auto s = w.state(l);
                return s ? Reply{true, resized_payload(s->width, s->height)} : missing(l);
            }));
    ops.add("window-scale-factor", checked([&w](const std::string& l, const Json&) {
                auto s = w.state(l);
                return s ? Reply{true, Json(s->scale_factor).dump()} : missing(l);
            }));
    ops.add("window-current-monitor", checked([&w](const std::string& l, const Json&) {
                auto m = w.current_monitor(l);
                // Answers null when the host names no monitor, where the queries above report a
                // missing window.
                return m ? Reply{true, monitor_json(*m).dump()} : Reply::null();
            }));
    ops.add("monitors", [&w](App&, const Json&, const std::string&) {
        Json list = Json::array();
        // The host's order is kept, as the page recognises the primary monitor by its first place.
        for (const auto& m : w.monitors()) list.push_back(monitor_json(m));
        return Reply{true, list.dump()};
    });
}

void send_geometry_changes(App& app, VirtualWindows& windows) {
    // The listener holds a reference to app, so app must live as long as the windows can report
    // changes. A change of both position and size sends two events, the move first.
    windows.on_geometry_changed(
        [&app](const std::string& label, const WindowState& s, bool moved, bool resized) {
            if (moved) app.emit_to(label, "window:moved", moved_payload(s.x, s.y));
            if (resized) app.emit_to(label, "window:resized", resized_payload(s.width, s.height));
        });
}

void add_monitors_fake(HostOperations& ops, VirtualWindows& windows) {
    VirtualWindows* w = &windows;
    ops.add("monitors-set", [w](App&, const Json& body, const std::string&) {
        auto it = body.find("monitors");
        // An empty list is refused, so this operation cannot leave the host without monitors.
        if (it == body.end() || !it->is_array() || it->empty())
            return Reply::error("monitors must be a non-empty list");
        // The new list is built in full before it replaces the old one. If the second of three
        // entries is malformed, its error is returned and the present monitors stay as they were.
        std::vector<Monitor> list;
        for (const auto& m : *it) {
            std::string error;
            auto monitor = monitor_of(m, error);
            if (!monitor) return Reply::error(error);
            list.push_back(*monitor);
        }
        w->set_monitors(std::move(list));
        return Reply::null();
    });
}

}  // namespace tavro
