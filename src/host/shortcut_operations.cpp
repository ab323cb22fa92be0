/*
 * Ties the page's shortcut requests to one shared GlobalShortcuts object and sends key changes
 * back as window events. Each operation first checks that the caller is a window of the
 * configuration, then reads the body if it needs one, and only then calls the shared object. An
 * error text that comes back from that object becomes the error reply.
 */
#include "host/shortcut_operations.h"

#include "host/app.h"

namespace tavro {

namespace {

std::string refused(const std::string& caller) {
    return "window label `" + caller + "` is not part of the configuration";
}

// The body's "shortcuts" list, or a single "shortcut".
std::optional<std::vector<std::string>> shortcut_list(const Json& body) {
    // A string under "shortcut" wins: {"shortcut":"A","shortcuts":["B"]} gives only "A". A
    // "shortcut" of another type is passed over and "shortcuts" is read instead.
    std::vector<std::string> out;
    if (auto it = body.find("shortcut"); it != body.end() && it->is_string()) {
        out.push_back(it->get<std::string>());
        return out;
    }
    auto it = body.find("shortcuts");
    // No value means a malformed body; an empty array is a valid list with nothing in it.
    if (it == body.end() || !it->is_array()) return std::nullopt;
    for (const auto& s : *it) {
        // One element that is no string rejects the whole list, so a request is never carried out
        // for just the readable part.
        if (!s.is_string()) return std::nullopt;
        out.push_back(s.get<std::string>());
    }
    return out;
}

}  // namespace

std::shared_ptr<GlobalShortcuts> make_global_shortcuts(App& app,
                                                       std::shared_ptr<ShortcutBackend> backend) {
    // The callback keeps a reference to app, so app must outlive any call the returned object
    // makes to it.
    return std::make_shared<GlobalShortcuts>(
        std::move(backend),
        [&app](const std::string& label, const std::string& shortcut, KeyState state) {
            Json j = {{"shortcut", shortcut},
                      {"state", state == KeyState::pressed ? "Pressed" : "Released"}};
            app.emit_to(label, "global-shortcut", j.dump());
        });
}

void add_shortcut_operations(HostOperations& ops, std::shared_ptr<GlobalShortcuts> shortcuts) {
    // The handlers copy this pointer and run after this function has returned; that works because
    // it points to a string literal.
    const char* bad_list = "shortcuts must be a list of strings";
    ops.add("shortcut-register",
            [shortcuts, bad_list](App& a, const Json& body, const std::string& caller) {
                if (!a.config().knows_window(caller)) return Reply::error(refused(caller));
                auto list = shortcut_list(body);
                if (!list) return Reply::error(bad_list);
                // The caller's label goes along with the shortcuts, whereas unregistering below
                // passes the shortcuts alone.
                if (auto err = shortcuts->register_all(*list, caller)) return Reply::error(*err);
                return Reply::null();
            });
    ops.add("shortcut-unregister",
            [shortcuts, bad_list](App& a, const Json& body, const std::string& caller) {
                if (!a.config().knows_window(caller)) return Reply::error(refused(caller));
                auto list = shortcut_list(body);
                if (!list) return Reply::error(bad_list);
                if (auto err = shortcuts->unregister(*list)) return Reply::error(*err);
                return Reply::null();
            });
    ops.add("shortcut-unregister-all", [shortcuts](App& a, const Json&, const std::string& caller) {
        if (!a.config().knows_window(caller)) return Reply::error(refused(caller));
        shortcuts->unregister_all();
        return Reply::null();
    });
    ops.add(
        "shortcut-is-registered", [shortcuts](App& a, const Json& body, const std::string& caller) {
            if (!a.config().knows_window(caller)) return Reply::error(refused(caller));
            auto it = body.find("shortcut");
            // This operation takes a single string only, not the list form the others read through
            // shortcut_list.
            if (it == body.end() || !it->is_string())
                return Reply::error("shortcut must be a string");
            // The text is already JSON. A shortcut that is not registered is an ordinary answer,
            // not an error.
            return Reply{true, shortcuts->is_registered(it->get<std::string>()) ? "true" : "false"};
        });
}

}  // namespace tavro
