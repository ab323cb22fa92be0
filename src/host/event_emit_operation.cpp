/*
 * Turns a page's request into an emit to every window or to one label. The event name and the
 * target are read as strings, while the payload is copied as raw text from the body and not built
 * as a value.
 */
#include "host/event_emit_operation.h"

#include "host/app.h"

namespace tavro {

namespace {

// A string member, empty when absent; nullopt for one of another type.
std::optional<std::string> text_member(const ArgumentBody& body, std::string_view key) {
    auto found = body.find(key);
    if (!found.count) return std::string();
    Json v = body.value_at(found.value_at);
    if (!v.is_string()) return std::nullopt;
    return std::move(v.get_ref<std::string&>());
}

}  // namespace

void add_event_emit_operation(HostOperations& ops) {
    ops.add_body("event-emit", [](App& a, const ArgumentBody& body, const std::string& caller) {
        if (!a.config().knows_window(caller))
            return Reply::error("window label `" + caller + "` is not part of the configuration");
        auto event = text_member(body, "event");
        if (!event || event->empty()) return Reply::error("event must be a non-empty string");
        // An absent target and an empty one both mean every window; a number or an object is
        // refused.
        auto target = text_member(body, "target");
        if (!target) return Reply::error("target must be a window label");
        auto payload = body.find("payload");
        // A payload written as [1, 2] goes on with its space kept; without the member, listeners
        // get null.
        std::string text =
            payload.count ? std::string(body.text_at(payload.value_at)) : std::string("null");
        if (target->empty())
            a.emit(std::move(*event), std::move(text));
        else
            a.emit_to(std::move(*target), std::move(*event), std::move(text));
        return Reply::null();
    });
}

}  // namespace tavro
