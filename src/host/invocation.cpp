/*
 * Fetches a command's arguments by key and turns decoding failures into a CommandError naming the
 * key and the command. All the path helpers go through lookup, which builds only the value asked
 * for.
 */
#include "host/invocation.h"

#include "base/regular_file.h"
#include "host/host_handlers.h"

namespace tavro {

std::string unknown_command_text(std::string_view name) {
    return fmt::format("command {} not found", name);
}

void Invocation::fail(std::string_view key, const std::string& reason) {
    throw CommandError(
        fmt::format("invalid args `{}` for command `{}`: {}", key, call_.command, reason));
}

Json Invocation::lookup(std::string_view key, bool required) {
    const ArgumentBody& body = call_.args;
    if (!body.is_json()) fail(key, "command arguments must be a JSON object, not a raw body");
    if (!body.is_object()) {
        fail(key, fmt::format("invalid type: {}, expected a map of arguments", body.describe()));
    }
    auto found = body.find(key);
    if (found.count == 0) {
        if (required)
            fail(key, fmt::format("command {} missing required key {}", call_.command, key));
        // Null also stands for a missing key, so optional arguments treat both alike.
        return nullptr;
    }
    // A repeated key is refused, so neither value silently wins: {"a": 1, "a": 2} fails for a.
    if (found.count > 1) fail(key, fmt::format("duplicate field `{}`", key));
    try {
        return body.value_at(found.value_at);
    } catch (const DecodeError& e) {
        fail(key, e.what());
    }
}

std::string Invocation::path_arg(std::string_view key) {
    try {
        return decode_path(lookup(key, true));
    } catch (const DecodeError& e) {
        fail(key, e.what());
    }
}

std::optional<std::string> Invocation::opt_path_arg(std::string_view key) {
    Json v = lookup(key, false);
    if (v.is_null()) return std::nullopt;
    try {
        return decode_path(std::move(v));
    } catch (const DecodeError& e) {
        fail(key, e.what());
    }
}

std::vector<std::string> Invocation::path_list_arg(std::string_view key) {
    auto all = arg<std::vector<std::string>>(key);
    // A wrong type fails the whole list above, but a NUL byte only drops its entry: three paths
    // with one such leave two, in order.
    std::erase_if(all, [](const std::string& p) { return has_nul_byte(p); });
    return all;
}

}  // namespace tavro
