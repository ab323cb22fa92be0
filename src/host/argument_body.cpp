/*
 * Checks an argument text once and notes where each key of its top object starts, so that values
 * can be looked up and built later from the kept text. Reading fills the index, a lookup walks it
 * to find where a value starts, and that position is then used to build the value, return its text
 * or open it as a body of its own. Positions count from the start of the body's value, not of the
 * stored text.
 */
#include "host/argument_body.h"

#include "base/utf8.h"

namespace tavro {

namespace {

bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t skip_white_space(std::string_view t, std::size_t at) {
    while (at < t.size() && is_white_space(t[at])) ++at;
    return at;
}

// A key of a text already read well-formed: the bytes between its quotes, and whether they
// hold an escape.
struct RawKey {
    std::string_view inner;
    bool escaped = false;
    std::size_t after = 0;  // past the closing quote
};

// Steps over a backslash together with the byte after it, so an escaped quote does not end the
// key. There is no check for a missing closing quote: the text must have been read as well-formed.
RawKey raw_key(std::string_view t, std::size_t at) {
    RawKey k;
    std::size_t p = at + 1;
    for (;;) {
        p = t.find_first_of("\"\\", p);
        if (t[p] == '"') break;
        k.escaped = true;
        p += 2;
    }
    k.inner = t.substr(at + 1, p - at - 1);
    k.after = p + 1;
    return k;
}

bool key_is(std::string_view t, const RawKey& k, std::size_t at, std::string_view want) {
    if (!k.escaped) return k.inner == want;
    StrictJsonReader r(t, at);
    return r.read_string() == want;
}

const std::shared_ptr<const std::string>& empty_object_text() {
    static const auto text = std::make_shared<const std::string>("{}");
    return text;
}

}  // namespace

ArgumentBody::ArgumentBody() : text_(empty_object_text()), object_(true) {}

ArgumentBody ArgumentBody::raw() {
    ArgumentBody b;
    b.text_ = nullptr;
    b.object_ = false;
    return b;
}

std::pair<JsonTextStatus, ArgumentBody> ArgumentBody::read(std::string text,
                                                           std::size_t max_depth) {
    ArgumentBody b;
    // The length of a byte order mark, or 0; taken before the text is moved away.
    b.base_ = text.size() - without_byte_order_mark(text).size();
    b.text_ = std::make_shared<const std::string>(std::move(text));
    b.object_ = false;
    if (!is_valid_utf8(b.view())) return {JsonTextStatus::NotJson, raw()};
    JsonTextStatus status = b.index(max_depth, true);
    if (status != JsonTextStatus::Ok) return {status, raw()};
    return {status, std::move(b)};
}

// Shares the text instead of copying it. With base_ 3 and a value at 11, the new body starts at
// 14.
ArgumentBody ArgumentBody::nested(std::size_t at) const {
    ArgumentBody b;
    b.text_ = text_;
    b.base_ = base_ + at;
    b.object_ = false;
    // Its form was checked with the whole text.
    if (b.index(kMaxJsonDepth, false) != JsonTextStatus::Ok) return raw();
    return b;
}

JsonTextStatus ArgumentBody::index(std::size_t max_depth, bool whole) {
    const std::string_view t = view();
    try {
        StrictJsonReader r(t);
        if (r.peek() == StrictJsonReader::Kind::Object) {
            // The object itself uses one level; at 0 the subtraction below would wrap around.
            if (max_depth == 0) return JsonTextStatus::TooDeep;
            r.begin_object();
            std::string key;
            for (;;) {
                const std::size_t before = r.position();
                if (!r.next_member(key)) break;
                // The key starts after the comma and white space that led to it.
                std::size_t at = skip_white_space(t, before);
                // In {"a":1,"b":2} the keys start at 1 and 7; the second is reached over the comma
                // at 6.
                if (t[at] == ',') at = skip_white_space(t, at + 1);
                keys_.push_back(at);
                r.skip_value(max_depth - 1);
            }
            object_ = true;
        } else {
            r.skip_value(max_depth);
        }
        if (whole) r.expect_end();
    } catch (const JsonTooDeep&) {
        return JsonTextStatus::TooDeep;
    } catch (const JsonRefused&) {
        return JsonTextStatus::NotJson;
    }
    return JsonTextStatus::Ok;
}

std::string ArgumentBody::describe() const {
    if (!text_) return "raw bytes";
    StrictJsonReader r(view());
    switch (r.peek()) {
        case StrictJsonReader::Kind::Object:
            return "map";
        case StrictJsonReader::Kind::Array:
            return "sequence";
        default:
            return describe_json(value_at(0));
    }
}

ArgumentBody::Found ArgumentBody::find(std::string_view key) const {
    Found f;
    const std::string_view t = view();
    for (std::size_t at : keys_) {
        RawKey k = raw_key(t, at);
        if (!key_is(t, k, at, key)) continue;
        // Skips the colon. For b in that example the key ends before 10 and the value starts at
        // 11. A repeated key raises the count but keeps the first value.
        if (f.count++ == 0) f.value_at = skip_white_space(t, skip_white_space(t, k.after) + 1);
    }
    return f;
}

Json ArgumentBody::value_at(std::size_t at) const {
    StrictJsonReader r(view(), at);
    try {
        // The depth was checked when the text was read.
        return read_json_value(r, kMaxJsonDepth);
    } catch (const JsonRefused& e) {
        throw DecodeError(std::string("invalid JSON: ") + e.what());
    }
}

// The view points into the shared text and is valid only while a body holds it.
std::string_view ArgumentBody::text_at(std::size_t at) const {
    StrictJsonReader r(view(), at);
    r.skip_value();
    return view().substr(at, r.position() - at);
}

}  // namespace tavro
