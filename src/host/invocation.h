#pragma once
// One command call: its name, argument body, calling window and one-shot reply, with the
// parameter lookups that the frames use.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/errors.h"
#include "base/json_writer.h"
#include "host/app.h"
#include "host/argument_body.h"
#include "host/json_decode.h"

namespace tavro {

// Writes a result's JSON into a writer; it holds the values it writes.
using ReplyEncoder = std::function<void(JsonWriter&)>;

struct Reply {
    bool ok = true;
    std::string json = "null";  // the result, or the error value
    // Set for a result that is encoded on its way out, piece by piece straight onto the
    // connection: `json` is then unused until materialize().
    ReplyEncoder encoder;
    // The version of the library the result was read at (database/library_version.h), which
    // a caller may hold and name again; empty when it tells none.
    std::string version;
    // The result is the one of that version the caller holds: it is not sent again.
    bool unchanged = false;

    static Reply null() { return {}; }
    static Reply same_as(std::string held) {
        Reply r;
        r.version = std::move(held);
        r.unchanged = true;
        return r;
    }
    static Reply error(std::string_view text) {
        std::string j;
        JsonWriter::append_string(j, text);
        return {false, std::move(j)};
    }
    template <class T>
    static Reply value(const T& v) {
        return {true, to_json_text(v)};
    }
    // For large results (song lists): the same text as value(), written when it is sent.
    template <class T>
    static Reply streamed(T v) {
        Reply r;
        r.encoder = [held = std::make_shared<const T>(std::move(v))](JsonWriter& w) {
            w.value(*held);
        };
        return r;
    }
    // Puts a streamed result's text into `json` (for hosts that hand the page one text).
    void materialize() {
        if (!encoder) return;
        JsonWriter w;
        encoder(w);
        json = std::move(w).str();
        encoder = nullptr;
    }
};

using ReplyFn = std::function<void(Reply)>;

struct CommandCall {
    std::string command;
    ArgumentBody args;  // `{}` unless a body came
    std::string window_label = "main";
    // The version of the result the caller holds, when it named one; a command that reads at
    // that same version may answer Reply::same_as instead.
    std::string held_version;
    ReplyFn reply;
};

class Invocation {
  public:
    Invocation(App& app, CommandCall call) : app_(app), call_(std::move(call)) {}

    App& app() { return app_; }
    const std::string& command() const { return call_.command; }
    const std::string& window_label() const { return call_.window_label; }
    const std::string& held_version() const { return call_.held_version; }

    // A required argument.
    template <class T>
    T arg(std::string_view key) {
        return decode_or_wrap<T>(key, lookup(key, true));
    }
    // An optional argument: missing or null is none.
    template <class T>
    std::optional<T> opt(std::string_view key) {
        Json v = lookup(key, false);
        if (v.is_null()) return std::nullopt;
        return decode_or_wrap<T>(key, std::move(v));
    }
    // A path that reaches the file system; a NUL byte in it is refused, naming the key and
    // the command.
    std::string path_arg(std::string_view key);
    std::optional<std::string> opt_path_arg(std::string_view key);
    // A list of such paths; an entry with a NUL byte is left out, as a path that does not
    // exist is.
    std::vector<std::string> path_list_arg(std::string_view key);

    // Registered shared state; `name` is only quoted in the error.
    template <class T>
    std::shared_ptr<T> state(std::string_view name) {
        auto s = app_.state().try_get<T>();
        if (!s) {
            throw CommandError(
                fmt::format("state not managed for field `{}` on command `{}`; "
                            "it must be registered before the command can run",
                            name, call_.command));
        }
        return s;
    }

    void reply(Reply r) {
        if (call_.reply) {
            auto fn = std::move(call_.reply);
            call_.reply = nullptr;
            fn(std::move(r));
        }
    }

  private:
    // The value under key, built from the body; null when it is missing and not required.
    Json lookup(std::string_view key, bool required);
    [[noreturn]] void fail(std::string_view key, const std::string& reason);

    template <class T>
    T decode_or_wrap(std::string_view key, Json v) {
        try {
            return decode_owned<T>(std::move(v));
        } catch (const DecodeError& e) {
            fail(key, e.what());
        }
    }

    App& app_;
    CommandCall call_;
};

}  // namespace tavro
