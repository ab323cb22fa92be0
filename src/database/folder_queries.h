#pragma once
// Per-folder song queries shared by the folder trees, the scanner and the cover commands.
// Each selects the folder and everything below it, case-sensitively. The caller holds the
// database lock.
#include <cstdint>
#include <optional>
#include <string>

#include "support/sqlite/sqlite.h"

namespace tavro {

// Songs at or below the folder (its normal form); 0 on any failure.
std::uint64_t folder_song_count(sql::Connection& conn, const std::string& folder);

// The smallest song path at or below the folder in byte order; none when there is no song or
// the query fails.
std::optional<std::string> folder_first_song_path(sql::Connection& conn, const std::string& folder);

}  // namespace tavro
