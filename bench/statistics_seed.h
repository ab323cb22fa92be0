// The made-up songs of the statistics-file benchmarks, and the aggregates other than the songs'
// that a long-used installation holds.
#pragma once

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "statistics/stat_tables.h"
#include "statistics/stat_time.h"
#include "statistics/statistics_file.h"

namespace tavro::bench {

inline constexpr std::int64_t kStatsStart = 1400000000;  // 2014-05-13

inline std::string title_of(int id) {
    return fmt::format("Song {}", id);
}
inline std::string artist_of(int id) {
    return fmt::format("Artist {:04}", id % 4000);
}
inline std::string album_of(int id) {
    return fmt::format("Album {:05}", id / 12);
}
inline std::int64_t seconds_of(int id) {
    return 120 + (id * 7919) % 300;
}

// `days` days from the start, all 24 hours, and the newest 300 plays (each in a second of its
// own).
inline void write_days_hours_and_recent_plays(StatTableWriter& w, int days) {
    for (int d = 0; d < days; ++d) {
        w.upsert_daily_stats({*format_day_number(kStatsStart / 86400 + d), 10 + d % 90,
                              (10 + d % 90) * 200000, 5 + d % 40, 2 + d % 20});
    }
    for (std::int64_t h = 0; h < 24; ++h) w.upsert_hourly_stats({h, 1000 + h, (1000 + h) * 200000});
    for (int r = 0; r < 300; ++r) {
        const int id = 2 * r + 1;
        w.insert_recent_play({format_rfc3339_utc(kStatsStart + 315000000 + r * 97), title_of(id),
                              artist_of(id), album_of(id), seconds_of(id) * 1000,
                              seconds_of(id) * 900, r % 3 == 0, r % 5 == 0});
    }
}

// A hand-made file of `plays` recent plays of the first `songs` songs, one per second, oldest
// last.
inline PortableStatisticsExport recent_plays_file(int plays, int songs) {
    PortableStatisticsExport f;
    f.format = "tavro-stats";
    f.version = 1;
    f.export_id = "stats-bench-recent";
    for (int r = 0; r < plays; ++r) {
        const int id = r % songs + 1;
        f.stats.recent_plays.push_back({format_rfc3339_utc(kStatsStart + 400000000 - r),
                                        title_of(id), artist_of(id), album_of(id),
                                        seconds_of(id) * 1000, 1000, false, false});
    }
    return f;
}

}  // namespace tavro::bench
