#pragma once
// library.db with helpers for the statistics tests: songs and history rows seeded directly, a
// time zone set for the test, and dumps of whole tables to show what changed.
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>
#include <vector>

#include "../library_db_fixture.h"
#include "host/command_records.h"

namespace tavro::testing_support {

// Sets TZ for the test's life; SQLite's 'localtime' and the C library follow it at once.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = getenv("TZ")) saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::optional<std::string> saved_;
};

inline constexpr const char* kAggregateTables[] = {"global_stats",
                                                   "song_stats",
                                                   "daily_stats",
                                                   "hourly_stats",
                                                   "daily_unique_song_entries",
                                                   "daily_unique_artist_entries",
                                                   "recent_plays"};

class StatsDb : public LibraryDb {
  protected:
    // Every row of the table, each value with its storage class, in rowid order (or key order
    // for the tables without one).
    std::string dump(const std::string& table) {
        return db->with([&](sql::Connection& c) {
            std::string out;
            auto st = c.prepare("SELECT * FROM " + table + " ORDER BY 1, 2");
            while (st.step()) {
                for (int i = 0; i < st.column_count(); ++i) {
                    out += std::to_string(static_cast<int>(st.type(i))) + ":" +
                           (st.is_null(i) ? "" : st.text(i)) + "|";
                }
                out += "\n";
            }
            return out;
        });
    }
    // The history and the seven aggregate tables together.
    std::string dump_statistics() {
        std::string out = dump("play_history");
        for (const char* t : kAggregateTables) out += std::string(t) + "\n" + dump(t);
        return out;
    }
    void history(const std::string& path, std::optional<std::int64_t> song_id,
                 std::int64_t played_at, std::int64_t played_seconds,
                 const std::string& event = "play") {
        db->with([&](sql::Connection& c) {
            auto st = c.prepare(
                "INSERT INTO play_history (song_path, song_id, played_at, played_seconds, event) "
                "VALUES (?1, ?2, ?3, ?4, ?5)");
            st.bind(1, path).bind(2, song_id).bind(3, played_at).bind(4, played_seconds);
            st.bind(5, event);
            st.run();
        });
    }
    static RecordPlayPayload listen(const std::string& path, std::int64_t listened_ms,
                                    std::int64_t duration_ms = 240000,
                                    const std::string& title = "Blue Sky",
                                    const std::string& artist = "ABC",
                                    const std::string& album = "",
                                    std::optional<std::string> track = std::nullopt) {
        return {path, listened_ms, duration_ms, title, artist, album, std::move(track)};
    }
};

}  // namespace tavro::testing_support
