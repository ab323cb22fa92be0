#pragma once
// Local days and hours of Unix seconds, exactly as SQLite's 'localtime' modifier gives them,
// without asking the C library for every second: the UTC offset is asked once per UTC hour and
// kept when it is the same at both ends of the hour. (With TZ unset, every local-time call of
// the C library looks at /etc/localtime again, which would dominate a pass over many listens.)
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "support/sqlite/sqlite.h"

namespace tavro {

class LocalTimeCache {
  public:
    explicit LocalTimeCache(sql::Connection& conn);

    // The local wall-clock time of t, counted as seconds from 1970-01-01T00:00 local.
    std::int64_t local_seconds(std::int64_t t);
    // strftime('%Y-%m-%d', t, 'unixepoch', 'localtime')
    std::string local_date(std::int64_t t);
    // CAST(strftime('%H', t, 'unixepoch', 'localtime') AS INTEGER)
    std::int64_t local_hour(std::int64_t t);

  private:
    std::int64_t ask(std::int64_t t);

    sql::Connection& conn_;
    sql::Statement local_;
    // By UTC hour: the offset when it holds through the whole hour, none when it changes.
    std::unordered_map<std::int64_t, std::optional<std::int64_t>> hour_offsets_;
};

}  // namespace tavro
