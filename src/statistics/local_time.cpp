/*
 * Converts Unix seconds to local time by asking SQLite, and remembers the offset of each UTC hour
 * it has probed. Dates and hours are both derived from local_seconds. Offsets stay for the life of
 * the object, so it does not notice a later change of time zone.
 */
#include "statistics/local_time.h"

#include "statistics/stat_tables.h"
#include "statistics/stat_time.h"

namespace tavro {

LocalTimeCache::LocalTimeCache(sql::Connection& conn)
    : conn_(conn),
      local_(conn, "SELECT CAST(strftime('%s', ?1, 'unixepoch', 'localtime') AS INTEGER)") {}

std::int64_t LocalTimeCache::ask(std::int64_t t) {
    // A statement that has been stepped must be reset before SQLite accepts a new binding.
    local_.reset();
    local_.bind(1, t);
    if (!local_.step()) throw sql::SqliteError(SQLITE_ERROR, "Query returned no rows");
    return read_integer_column(local_, 0, "local time");
}

std::int64_t LocalTimeCache::local_seconds(std::int64_t t) {
    // Far outside the date range the database answers for each second itself (or fails).
    constexpr std::int64_t kCachedRange = 1000000000000;
    if (t < -kCachedRange || t > kCachedRange) return ask(t);
    const std::int64_t hour = floor_div(t, 3600);
    auto it = hour_offsets_.find(hour);
    if (it == hour_offsets_.end()) {
        const std::int64_t start = hour * 3600;
        const std::int64_t first = ask(start) - start;
        const std::int64_t last = ask(start + 3599) - (start + 3599);
        // An hour with differing ends is stored as none, so it is not probed again, but each of
        // its seconds is asked singly.
        it = hour_offsets_.emplace(hour, first == last ? std::optional(first) : std::nullopt).first;
    }
    if (it->second) return t + *it->second;
    return ask(t);
}

std::string LocalTimeCache::local_date(std::int64_t t) {
    if (auto date = format_day_number(floor_div(local_seconds(t), 86400))) return *date;
    // Beyond four-digit years, the database writes the date itself.
    auto st = conn_.prepare("SELECT strftime('%Y-%m-%d', ?1, 'unixepoch', 'localtime')");
    st.bind(1, t);
    if (!st.step()) throw sql::SqliteError(SQLITE_ERROR, "Query returned no rows");
    return read_text_column(st, 0, "date");
}

std::int64_t LocalTimeCache::local_hour(std::int64_t t) {
    // 90000 local seconds leave 3600 after whole days, which is hour 1.
    return floor_mod(local_seconds(t), 86400) / 3600;
}

}  // namespace tavro
