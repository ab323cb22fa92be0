/*
 * Builds a JSON value from text with its own stack of open containers, so deep nesting uses heap
 * and not the call stack. read_json_document prepares the text and lets read_json_value pull
 * values from the reader, each put into the container on top of the stack. Exceptions from reading
 * become a status with a null value; Ok is set only after the check that nothing follows the
 * value.
 */
#include "host/json_document.h"

#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.h"

namespace tavro {

namespace {

// The members of an object in their order; appended to without the map's search, so that a
// large object costs no quadratic time and a repeated key stays visible.
using Members = Json::object_t::Container;

}  // namespace

std::string too_deep_text() {
    return fmt::format("the JSON nests deeper than {} levels", kMaxJsonDepth);
}

std::string_view without_byte_order_mark(std::string_view text) {
    // substr() clamps its length, so a text shorter than three bytes simply fails to match.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

Json json_number(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    std::string_view digits = text.substr(negative ? 1 : 0);
    // Up to 19 digits always fit in 64 bits unsigned.
    if (!digits.empty() && digits.size() <= 19 &&
        digits.find_first_not_of("0123456789") == std::string_view::npos) {
        std::uint64_t n = 0;
        for (char c : digits) n = n * 10 + static_cast<std::uint64_t>(c - '0');
        if (!negative) return Json(n);
        // INT64_MIN has the magnitude 2^63, one more than the largest positive value, so it cannot
        // be made by negating and is returned as a constant. -9223372036854775809 goes on to the
        // parser and becomes floating point.
        constexpr std::uint64_t kMagnitudeLimit = std::uint64_t{1} << 63;
        if (n < kMagnitudeLimit) return Json(-static_cast<std::int64_t>(n));
        if (n == kMagnitudeLimit) return Json(INT64_MIN);
    }
    // Without exceptions a failed parse gives a discarded value; 1e999, too large for a double, is
    // refused this way.
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_number()) throw JsonRefused("number out of range");
    return parsed;
}

Json read_json_value(StrictJsonReader& r, std::size_t max_depth) {
    Json root;
    struct Open {
        Json* node;
        bool object;
    };
    std::vector<Open> open;
    std::string key;
    // Puts v where the reader stands: the root, the next element, or the member of `key`.
    // Open containers are the last of their parents, so their addresses hold while they fill.
    auto place = [&](Json v) -> Json* {
        if (open.empty()) {
            root = std::move(v);
            return &root;
        }
        Open& top = open.back();
        if (top.object) {
            auto& members = static_cast<Members&>(top.node->get_ref<Json::object_t&>());
            // The key is moved out here, so next_member() must fill it again before the next
            // member is placed.
            members.emplace_back(std::move(key), std::move(v));
            return &members.back().second;
        }
        auto& items = top.node->get_ref<Json::array_t&>();
        items.push_back(std::move(v));
        return &items.back();
    };
    auto open_container = [&](Json empty, bool object) {
        // Tested before anything is placed: with a limit of 128, the 129th container inside one
        // another throws.
        if (open.size() >= max_depth) throw JsonTooDeep("nested too deep");
        // place() runs before the push, while the top of the stack is still the parent.
        open.push_back({place(std::move(empty)), object});
    };
    auto one = [&] {
        switch (r.peek()) {
            case StrictJsonReader::Kind::Object:
                r.begin_object();
                open_container(Json::object(), true);
                break;
            case StrictJsonReader::Kind::Array:
                r.begin_array();
                open_container(Json::array(), false);
                break;
            case StrictJsonReader::Kind::String:
                r.read_string_into(place(Json(std::string()))->get_ref<std::string&>());
                break;
            case StrictJsonReader::Kind::Number:
                place(json_number(r.read_number_text()));
                break;
            case StrictJsonReader::Kind::True:
            case StrictJsonReader::Kind::False:
                place(Json(r.read_bool()));
                break;
            case StrictJsonReader::Kind::Null:
                r.read_null();
                place(Json(nullptr));
                break;
            case StrictJsonReader::Kind::End:
                r.refuse("expected a value");
        }
    };
    one();
    // Each pass advances the innermost open container. For [1,[2]] the stack is 1 deep, then 2,
    // back to 1 and empty; a scalar root never enters the loop.
    while (!open.empty()) {
        const bool more = open.back().object ? r.next_member(key) : r.next_element();
        if (more) {
            one();
        } else {
            open.pop_back();
        }
    }
    return root;
}

JsonDocument read_json_document(std::string_view text, std::size_t max_depth) {
    JsonDocument d;
    text = without_byte_order_mark(text);
    if (!is_valid_utf8(text)) return d;
    try {
        StrictJsonReader r(text);
        d.value = read_json_value(r, max_depth);
        r.expect_end();
        d.status = JsonTextStatus::Ok;
    } catch (const JsonTooDeep&) {
        d.value = Json();
        d.status = JsonTextStatus::TooDeep;
    } catch (const JsonRefused&) {
        // The value may already be stored when expect_end() refuses, so it is cleared; the status
        // is still NotJson from its default.
        d.value = Json();
    }
    return d;
}

}  // namespace tavro
