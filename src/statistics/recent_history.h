#pragma once
// The recent-history list as the front end restores it: one entry per song, newest first.
#include <cstdint>
#include <optional>
#include <vector>

#include "statistics/stat_records.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

inline constexpr std::uint64_t kRecentHistoryDefaultLimit = 1000;
inline constexpr std::uint64_t kRecentHistoryMaxLimit = 5000;

// Each song's newest 'recent' row under its current path; the limit (1000 when absent) is
// clamped to 1..5000.
std::vector<RecentHistoryEntry> get_recent_history(sql::Connection& conn,
                                                   std::optional<std::uint64_t> limit);

}  // namespace tavro
