/*
 * Turns the text of a page's message into a WebviewMessage, choosing by kind which fields to read.
 * Problems found on the way end up in refusal, so a caller must look there before using the rest.
 */
#include "host/webview_message.h"

#include "host/record_rows.h"

namespace tavro {

WebviewMessage read_webview_message(std::string text) {
    WebviewMessage m;
    // The envelope is one level above its arguments, which may nest as deep as a bridge body.
    auto read = ArgumentBody::read(std::move(text), kMaxJsonDepth + 1);
    const ArgumentBody& envelope = read.second;
    if (read.first == JsonTextStatus::TooDeep) {
        m.refusal = too_deep_text();
        return m;
    }
    if (!envelope.is_object()) {
        m.refusal = "the message must be an object";
        return m;
    }
    try {
        // A missing key and a value that is not a string both read as empty text, so another kind
        // comes back with an empty name and no refusal.
        auto text_of = [&envelope](std::string_view key) {
            auto found = envelope.find(key);
            if (!found.count) return std::string();
            Json v = envelope.value_at(found.value_at);
            return v.is_string() ? std::move(v.get_ref<std::string&>()) : std::string();
        };
        m.kind = text_of("kind");
        if (m.kind == "invoke") {
            m.name = text_of("command");
            if (auto args = envelope.find("args"); args.count)
                m.args = envelope.nested(args.value_at);
            m.record_rows = text_of("answer") == kRecordRowsForm;
            m.held_version = text_of("held");
        } else if (m.kind == "host") {
            m.name = text_of("operation");
            if (auto body = envelope.find("body"); body.count) {
                ArgumentBody b = envelope.nested(body.value_at);
                // An array or a string as body is dropped without a refusal.
                if (b.is_object()) m.body = std::move(b);
            }
        }
    } catch (const DecodeError& e) {
        m.refusal = e.what();
    }
    return m;
}

}  // namespace tavro
