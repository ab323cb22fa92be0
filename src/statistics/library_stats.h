#pragma once
// The dashboard's figures about the library itself, and the format vocabulary they use.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "statistics/stat_records.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

inline constexpr std::int64_t kRecentlyAddedSeconds = 2592000;  // 30 days

LibraryStats get_library_stats(sql::Connection& conn, std::int64_t now);

// The codec when present (even empty), else the format, lower-cased: one of the lossless names.
bool is_lossless_format(const std::optional<std::string>& codec, std::string_view format);

// One of "flac", "mp3", "alac", "wav", "aiff", "aac", "ogg", "other": by codec, then
// container, then format.
std::string_view format_category(const std::optional<std::string>& container,
                                 const std::optional<std::string>& codec, std::string_view format);

// Songs whose added_at is at or after the bound; throws the database error.
std::int64_t count_songs_added_since(sql::Connection& conn, std::int64_t since);

}  // namespace tavro
