/*
 * Turns parsed JSON values into C++ values and refuses what does not fit by throwing DecodeError.
 * The scalar decoders test the stored JSON type first and the range after it, so the text "5" is
 * not taken for a number. decode_record walks a table of fields and hands each value to that
 * field's setter, which leads back into the decoders. No state is kept between calls, but setters
 * write straight into their targets: a record that is refused half way leaves the earlier fields
 * written.
 */
#include "host/json_decode.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/regular_file.h"

namespace tavro {

std::string describe_json(const Json& v) {
    switch (v.type()) {
        case Json::value_t::string:
            // dump() supplies the quotes and escapes, so the message shows the text as JSON would
            // write it.
            return fmt::format("string {}", Json(v).dump());
        case Json::value_t::number_integer:
            return fmt::format("integer `{}`", v.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case Json::value_t::number_float:
            // Written by dump() because it keeps a whole float apart from an integer: 5.0 stays
            // `5.0`.
            return fmt::format("floating point `{}`", v.dump());
        case Json::value_t::boolean:
            return fmt::format("boolean `{}`", v.get<bool>());
        case Json::value_t::null:
            return "null";
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        // Binary and discarded values end here.
        default:
            return "value";
    }
}

void throw_invalid_type(const Json& v, std::string_view expected) {
    throw DecodeError(fmt::format("invalid type: {}, expected {}", describe_json(v), expected));
}

std::string Decoder<std::string>::decode(const Json& v) {
    if (!v.is_string()) throw_invalid_type(v, "a string");
    return v.get<std::string>();
}

template <>
std::string decode_owned<std::string>(Json&& v) {
    // Has to precede get_ref, which reports a wrong type with nlohmann's own exception instead of
    // a DecodeError.
    if (!v.is_string()) throw_invalid_type(v, "a string");
    return std::move(v.get_ref<std::string&>());
}

template <>
std::vector<std::string> decode_owned<std::vector<std::string>>(Json&& v) {
    if (!v.is_array()) throw_invalid_type(v, "a sequence");
    std::vector<std::string> out;
    out.reserve(v.size());
    // Elements are moved out one by one, so when a later one is refused the caller's array has
    // already lost the earlier texts.
    for (auto& item : v) out.push_back(decode_owned<std::string>(std::move(item)));
    return out;
}

namespace {

std::string nul_free(std::string path) {
    // C file calls stop at a NUL, so such a path would name something shorter than the string
    // says.
    if (has_nul_byte(path)) throw DecodeError(std::string(kNulInPathText));
    return path;
}

}  // namespace

std::string decode_path(const Json& v) {
    return nul_free(Decoder<std::string>::decode(v));
}

std::string decode_path(Json&& v) {
    return nul_free(decode_owned<std::string>(std::move(v)));
}

bool Decoder<bool>::decode(const Json& v) {
    if (!v.is_boolean()) throw_invalid_type(v, "a boolean");
    return v.get<bool>();
}

namespace {

template <class T>
T decode_integer(const Json& v, std::string_view name) {
    // Unsigned is tested first because is_number_integer() is true for it as well; read as signed,
    // a value above INT64_MAX would come out negative. For u32, 4294967296 exceeds the maximum
    // 4294967295 and is refused as an invalid value, while 5.0 matches neither branch and is an
    // invalid type.
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            throw DecodeError(fmt::format("invalid value: integer `{}`, expected {}", n, name));
        }
        return static_cast<T>(n);
    }
    if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        if constexpr (std::is_unsigned_v<T>) {
            // The sign is tested before the cast: -1 would become 18446744073709551615, which
            // passes the upper bound of u64.
            if (n < 0 || static_cast<std::uint64_t>(n) >
                             static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
                throw DecodeError(fmt::format("invalid value: integer `{}`, expected {}", n, name));
            }
        } else {
            if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                n > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
                throw DecodeError(fmt::format("invalid value: integer `{}`, expected {}", n, name));
            }
        }
        return static_cast<T>(n);
    }
    throw_invalid_type(v, name);
}

double decode_number(const Json& v, std::string_view name) {
    if (v.is_number_float()) return v.get<double>();
    // Integers above 2^53 may round here: 9007199254740993 becomes 9007199254740992.
    if (v.is_number_unsigned()) return static_cast<double>(v.get<std::uint64_t>());
    if (v.is_number_integer()) return static_cast<double>(v.get<std::int64_t>());
    throw_invalid_type(v, name);
}

}  // namespace

std::uint32_t Decoder<std::uint32_t>::decode(const Json& v) {
    return decode_integer<std::uint32_t>(v, "u32");
}
std::uint64_t Decoder<std::uint64_t>::decode(const Json& v) {
    return decode_integer<std::uint64_t>(v, "u64");
}
std::int64_t Decoder<std::int64_t>::decode(const Json& v) {
    return decode_integer<std::int64_t>(v, "i64");
}
float Decoder<float>::decode(const Json& v) {
    return static_cast<float>(decode_number(v, "f32"));
}
double Decoder<double>::decode(const Json& v) {
    return decode_number(v, "f64");
}

namespace {

std::string one_of(std::span<const std::string_view> names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += fmt::format("`{}`", names[i]);
    }
    return out;
}

// Matches exactly, case included. The result is a position in `names`, and Decoder<E> casts it to
// the enumeration, so the names must stand in the order of enumerators numbered from 0.
size_t match_name(std::string_view name, std::span<const std::string_view> names) {
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return i;
    }
    throw DecodeError(fmt::format("unknown variant `{}`, expected one of {}", name, one_of(names)));
}

}  // namespace

size_t decode_enum_index(const Json& v, std::span<const std::string_view> names) {
    if (v.is_string()) return match_name(v.get_ref<const std::string&>(), names);
    if (v.is_object()) {
        if (v.size() != 1) {
            throw DecodeError("invalid value: map, expected map with a single key");
        }
        auto it = v.begin();
        size_t index = match_name(it.key(), names);
        // The key is matched before its value is looked at, so an unknown name is reported as such
        // even if its value is wrong too.
        if (!it.value().is_null()) throw_invalid_type(it.value(), "unit variant");
        return index;
    }
    throw_invalid_type(v, "string or map");
}

void decode_record(const Json& v, std::string_view record_name, std::span<RecordField> fields) {
    if (v.is_array()) {
        size_t i = 0;
        // In the array form position alone decides, and `optional` has no effect: with three
        // fields, [1,2] sets two of them and then throws "invalid length 2".
        for (; i < fields.size(); ++i) {
            if (i >= v.size()) {
                throw DecodeError(
                    fmt::format("invalid length {}, expected struct {} with {} element{}", v.size(),
                                record_name, fields.size(), fields.size() == 1 ? "" : "s"));
            }
            fields[i].set(v[i]);
        }
        if (v.size() > fields.size()) {
            throw DecodeError(
                fmt::format("invalid length {}, expected fewer elements in array", v.size()));
        }
        return;
    }
    if (!v.is_object()) throw_invalid_type(v, fmt::format("struct {}", record_name));
    // One flag per field serves two checks: a second occurrence of a key, and required fields that
    // never came. Keys that match no field are passed over silently.
    std::vector<bool> seen(fields.size(), false);
    for (auto it = v.begin(); it != v.end(); ++it) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].key == it.key()) {
                if (seen[i]) throw DecodeError(fmt::format("duplicate field `{}`", fields[i].key));
                fields[i].set(it.value());
                seen[i] = true;
                break;
            }
        }
    }
    // An absent optional field does not have its setter called, so its target keeps the value it
    // had before.
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!seen[i] && !fields[i].optional) {
            throw DecodeError(fmt::format("missing field `{}`", fields[i].key));
        }
    }
}

}  // namespace tavro
