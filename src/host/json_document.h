#pragma once
// JSON from outside the process (bridge bodies, the page's messages), read without recursion
// and nested at most kMaxJsonDepth deep, so that no value built from it can exhaust a stack
// when it is written, copied or compared.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/strict_json_reader.h"
#include "host/json_decode.h"

namespace tavro {

constexpr std::size_t kMaxJsonDepth = 128;

// The answer to a text nested deeper.
std::string too_deep_text();

enum class JsonTextStatus { Ok, NotJson, TooDeep };

// Skips a leading UTF-8 byte-order mark, as JSON readers may.
std::string_view without_byte_order_mark(std::string_view text);

// The value at the reader, its containers nested at most max_depth deep (JsonTooDeep beyond).
// Strings are read straight into the value. The members of an object stay as they came, a
// repeated key included: decoders that take records refuse it.
Json read_json_value(StrictJsonReader& reader, std::size_t max_depth);

// A number's text as nlohmann's parser types it: integers without fraction or exponent are
// unsigned, or signed when negative; others, and integers beyond 64 bits, are floating point.
Json json_number(std::string_view text);

struct JsonDocument {
    JsonTextStatus status = JsonTextStatus::NotJson;
    Json value;
};

// The whole text as one JSON value (UTF-8, nothing after it).
JsonDocument read_json_document(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

}  // namespace tavro
