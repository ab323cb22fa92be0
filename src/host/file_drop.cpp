/*
 * Turns a drag of files into one event for the window it concerns. The test operation checks a
 * JSON body and then calls the same function, so a test sees the payload a real drag would give.
 */
#include "host/file_drop.h"

#include "host/app.h"
#include "host/invocation.h"

namespace tavro {

void send_file_drag(App& app, const std::string& label, FileDragKind kind,
                    const std::vector<std::string>& paths, double x, double y) {
    if (kind == FileDragKind::leave) {
        app.emit_to(label, "window:drag-leave", "null");
        return;
    }
    Json payload = {{"paths", paths}, {"position", {{"x", x}, {"y", y}}}};
    // Linux file names may hold bytes that are not UTF-8, on which dump() would throw by default;
    // replace puts U+FFFD there, so the event still goes out.
    app.emit_to(label, kind == FileDragKind::over ? "window:drag-over" : "window:drag-drop",
                payload.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void add_file_drag_test_operation(HostOperations& ops) {
    ops.add("drag-files", [](App& app, const Json& body, const std::string& caller) {
        std::string label = body.value("label", caller);
        if (!app.config().knows_window(label)) {
            return Reply::error("window label `" + label + "` is not part of the configuration");
        }
        std::string kind = body.value("kind", "");
        FileDragKind k;
        if (kind == "over") {
            k = FileDragKind::over;
        } else if (kind == "leave") {
            k = FileDragKind::leave;
        } else if (kind == "drop") {
            k = FileDragKind::drop;
        } else {
            return Reply::error("kind must be over, leave or drop");
        }
        std::vector<std::string> paths;
        // Missing paths, or a value that is no array, count as an empty list; one entry that is
        // not a string refuses the whole request.
        if (auto it = body.find("paths"); it != body.end() && it->is_array()) {
            for (const auto& p : *it) {
                if (!p.is_string()) return Reply::error("paths must be texts");
                paths.push_back(p.get<std::string>());
            }
        }
        // A missing or non-numeric coordinate becomes 0.
        double x = body.contains("x") && body["x"].is_number() ? body["x"].get<double>() : 0;
        double y = body.contains("y") && body["y"].is_number() ? body["y"].get<double>() : 0;
        send_file_drag(app, label, k, paths, x, y);
        return Reply::null();
    });
}

}  // namespace tavro
