#pragma once
// Strict decoding of command arguments from parsed JSON values. Every failure throws
// DecodeError whose text is the reader's reason (missing field, invalid type, ...);
// the command frame wraps it with the key and the command name.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavro {

using Json = nlohmann::ordered_json;

class DecodeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "string \"x\"", "integer `5`", "floating point `5.5`", "boolean `true`", "null",
// "sequence", "map".
std::string describe_json(const Json& v);

[[noreturn]] void throw_invalid_type(const Json& v, std::string_view expected);

template <class T>
struct Decoder;

template <class T>
T decode(const Json& v) {
    return Decoder<T>::decode(v);
}

// As decode, taking the value: texts are moved out of it, not copied.
template <class T>
T decode_owned(Json&& v) {
    return Decoder<T>::decode(v);
}
template <>
std::string decode_owned<std::string>(Json&& v);
template <>
std::vector<std::string> decode_owned<std::vector<std::string>>(Json&& v);

template <>
struct Decoder<std::string> {
    static std::string decode(const Json& v);
};
// A path that reaches the file system: a string without a NUL byte (kNulInPathText).
std::string decode_path(const Json& v);
std::string decode_path(Json&& v);

template <>
struct Decoder<bool> {
    static bool decode(const Json& v);
};
template <>
struct Decoder<std::uint32_t> {
    static std::uint32_t decode(const Json& v);
};
template <>
struct Decoder<std::uint64_t> {
    static std::uint64_t decode(const Json& v);
};
template <>
struct Decoder<std::int64_t> {
    static std::int64_t decode(const Json& v);
};
template <>
struct Decoder<float> {
    static float decode(const Json& v);
};
template <>
struct Decoder<double> {
    static double decode(const Json& v);
};

// null decodes to none, anything else as T.
template <class T>
struct Decoder<std::optional<T>> {
    static std::optional<T> decode(const Json& v) {
        if (v.is_null()) return std::nullopt;
        return Decoder<T>::decode(v);
    }
};

template <class T>
struct Decoder<std::vector<T>> {
    static std::vector<T> decode(const Json& v) {
        if (!v.is_array()) throw_invalid_type(v, "a sequence");
        std::vector<T> out;
        out.reserve(v.size());
        for (const auto& item : v) out.push_back(Decoder<T>::decode(item));
        return out;
    }
};

// Enumerations sent as a name: a string, or a map with one key whose value is null.
// Returns the index of the accepted name.
size_t decode_enum_index(const Json& v, std::span<const std::string_view> names);

template <class E>
struct EnumNames;  // specialise with `static constexpr std::array<std::string_view, N> names`

template <class E>
requires std::is_enum_v<E>
struct Decoder<E> {
    static E decode(const Json& v) {
        return static_cast<E>(decode_enum_index(v, EnumNames<E>::names));
    }
};

// Records in object or array form. Fields are listed in record order; a field that occurs
// twice in the object form is refused.
struct RecordField {
    std::string_view key;
    bool optional;
    std::function<void(const Json&)> set;  // decodes the value into the record
};

void decode_record(const Json& v, std::string_view record_name, std::span<RecordField> fields);

template <class T>
RecordField required_field(std::string_view key, T& target) {
    return {key, false, [&target](const Json& v) { target = Decoder<T>::decode(v); }};
}
template <class T>
RecordField optional_field(std::string_view key, std::optional<T>& target) {
    return {key, true, [&target](const Json& v) { target = Decoder<std::optional<T>>::decode(v); }};
}

}  // namespace tavro
