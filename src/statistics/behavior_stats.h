#pragma once
// The dashboard's listening figures for one time range.
#include <cstdint>
#include <string>
#include <string_view>

#include "host/command_records.h"
#include "statistics/stat_records.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

// Seconds that a ranged variant reaches back from now; 0 for All.
std::int64_t time_range_seconds(TimeRange range);

// All reads the aggregate tables (rebuilding them once from the history first); the ranged
// variants count the play events of their window, of songs still in the library.
BehaviorStats get_behavior_stats(sql::Connection& conn, TimeRange range, std::int64_t now);

// Empty, or one of the placeholder names, after trimming and lower-casing.
bool is_unknown_name(std::string_view text);

struct NameCount {
    std::string name;
    std::int64_t count = 0;
};
// The higher count first; then the name lower-cased by Unicode rules, in byte order.
bool count_then_name_less(const NameCount& a, const NameCount& b);

}  // namespace tavro
