/*
 * Converts lists of artist names to and from JSON text, trying a reader for plain string lists
 * before the general JSON parser.
 */
#include "music/scanner/name_list.h"

#include <nlohmann/json.hpp>

#include "base/json_string_list.h"
#include "base/json_writer.h"

namespace tavro {

std::string encode_name_list(const std::vector<std::string>& names) {
    JsonWriter w;
    w.value(names);
    return std::move(w).str();
}

std::vector<std::string> decode_name_list(const std::optional<std::string>& text) {
    if (!text) return {};
    if (auto plain = read_plain_string_list(*text)) return std::move(*plain);
    auto parsed = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    // Malformed text ends here too: with exceptions off, the parser returns a discarded value,
    // which is not an array.
    if (!parsed.is_array()) return {};
    std::vector<std::string> names;
    names.reserve(parsed.size());
    for (const auto& item : parsed) {
        if (!item.is_string()) return {};
        names.push_back(item.get<std::string>());
    }
    return names;
}

}  // namespace tavro
