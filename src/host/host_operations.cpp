/*
 * Wraps operations that want built Json so that one table holds both kinds, and screens a received
 * body before an operation sees it.
 */
#include "host/host_operations.h"

namespace tavro {

void HostOperations::add(std::string name, HostOperation op) {
    add_body(std::move(name),
             [op = std::move(op)](App& app, const ArgumentBody& body, const std::string& label) {
                 return op(app, body.value_at(0), label);
             });
}

HostBody read_host_body(std::string bytes) {
    if (bytes.empty()) return {};
    auto [status, body] = ArgumentBody::read(std::move(bytes));
    // Tested before the object check, so too deep a body gets its own refusal.
    if (status == JsonTextStatus::TooDeep) return {too_deep_text(), ArgumentBody::raw()};
    if (!body.is_object()) return {"the body must be a JSON object", ArgumentBody::raw()};
    return {{}, std::move(body)};
}

}  // namespace tavro
