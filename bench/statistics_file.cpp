// The portable statistics file at size: an export of 50,000 songs, 3,650 days and 300 recent
// plays from a 100,000-song library, its import into another database over the same library
// (and a second export there, whose "stats" must equal the first), and separately the import of
// a hand-made file with 100,000 recent plays. Called as the commands call them, through the
// database lock; each measure reports its wall time and the process's peak resident memory
// while it ran.
// Usage: build/bench_statistics_file [work folder] (default: a new folder under /tmp, removed
// after).
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <fmt/format.h>

#include "database/database.h"
#include "statistics/song_identity.h"
#include "statistics/stat_tables.h"
#include "statistics/stat_time.h"
#include "statistics/statistics_export.h"
#include "statistics/statistics_import.h"
#include "statistics_seed.h"
#include "work_folder.h"

namespace fs = std::filesystem;
using namespace tavro;
using Clock = std::chrono::steady_clock;
using bench::album_of;
using bench::artist_of;
using bench::seconds_of;
using bench::title_of;

namespace {

constexpr int kLibrarySongs = 100000;
// At most half of kLibrarySongs: seed_aggregates uses every second id, here up to 99,999, and a
// higher one would have no song in the library to match.
constexpr int kFileSongs = 50000;
constexpr int kDays = 3650;
constexpr int kManyRecentPlays = 100000;
constexpr std::int64_t kStart = bench::kStatsStart;

// The peak resident size since the last reset, in MiB; the reset sets it to the current size.
void reset_peak() {
    // The temporary stream is flushed and closed at the end of the statement, so the reset has
    // been written when the function returns.
    std::ofstream("/proc/self/clear_refs") << "5";
}
// The kernel gives VmHWM in kB, and stod skips the blanks before the number and stops at the unit:
// "VmHWM: 204800 kB" gives 200. Without such a line the result is -1.
double peak_mib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    }
    return -1;
}

// The peak belongs to the whole process, so measures must not overlap: a new one resets the figure
// of one still running. Memory already resident at the start counts as well.
struct Measure {
    Clock::time_point start = Clock::now();
    Measure() { reset_peak(); }
    // The time is taken before /proc is read, so that reading is not part of it.
    void report(const char* what, const char* goal) const {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::printf("%-44s %10.1f ms %9.1f MiB   goal %s\n", what, ms, peak_mib(), goal);
    }
};

// Titles, artists, albums and lengths come from the same helpers as the identities in
// seed_aggregates, which is what lets the import match its songs to this library.
void seed_library(DbState& db) {
    db.with([](sql::Connection& c) {
        sql::Transaction tx(c);
        auto song = c.prepare(
            "INSERT INTO songs (id, path, title, artist, album, duration, track_number) VALUES "
            "(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        for (int id = 1; id <= kLibrarySongs; ++id) {
            song.reset();
            song.bind(1, std::int64_t{id})
                .bind(2, fmt::format("/home/listener/Music/{}/{}/{:02} {}.flac", artist_of(id),
                                     album_of(id), id % 12 + 1, title_of(id)))
                .bind(3, title_of(id))
                .bind(4, artist_of(id))
                .bind(5, album_of(id))
                .bind(6, seconds_of(id))
                .bind(7, fmt::format("{}/12", id % 12 + 1));
            song.run();
        }
        tx.commit();
    });
}

// Aggregates as a long-used installation holds them: every second library song listened to,
// ten years of days, all hours, and the newest 300 plays (each in a second of its own).
void seed_aggregates(DbState& db) {
    db.with([](sql::Connection& c) {
        sql::Transaction tx(c);
        StatTableWriter w(c);
        // The figures below are written straight to the tables, not derived from stored listens,
        // so the aggregates are marked as filled already.
        w.mark_aggregates_backfilled();
        // Fixed totals, not the sums of the song rows below.
        w.upsert_global_stats(
            {1234567, 98765432100, "2014-05-13T00:00:00Z", "2024-05-10T00:00:00Z"});
        std::mt19937_64 rng(3);
        for (int n = 0; n < kFileSongs; ++n) {
            const int id = 2 * n + 1;
            // Uses the track text that seed_library stored, such as "2/12" for song 1, and the
            // length in milliseconds.
            auto identity = build_song_identity(
                title_of(id), artist_of(id), album_of(id), seconds_of(id) * 1000,
                parse_track_number(fmt::format("{}/12", id % 12 + 1)), "");
            const std::int64_t plays = 1 + static_cast<std::int64_t>(rng() % 500);
            const std::int64_t first = kStart + static_cast<std::int64_t>(rng() % 300000000);
            // Taking n off keeps the listened time from being a plain multiple of the length. It
            // stays positive, as n is below 50,000 and the shortest song lasts 120,000 ms.
            PortableSongStats stats{plays, plays * identity.duration_ms - n, plays / 2, plays / 7};
            // Every tenth song has no first and last time, so the file also carries songs without
            // them.
            if (n % 10 != 0) {
                stats.first_played_at = format_rfc3339_utc(first);
                stats.last_played_at = format_rfc3339_utc(first + 9999);
            }
            w.upsert_song_stats(identity, stats);
        }
        bench::write_days_hours_and_recent_plays(w, kDays);
        tx.commit();
    });
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Relies on the encoder's layout, a line break and two spaces before the key. All that stands
// before "stats" is left out of the comparison. Without the key the result is empty, which the
// caller has to check.
std::string stats_part(const std::string& text) {
    auto at = text.find("\n  \"stats\": ");
    return at == std::string::npos ? std::string() : text.substr(at);
}

}  // namespace

int main(int argc, char** argv) {
    const auto [work, remove] =
        bench::open_work_folder(argc, argv, "/tmp/tavro-bench-statfile-XXXXXX");
    const auto library = work / "library";
    if (!fs::exists(library / "library.db")) {
        auto db = init_database(library);
        seed_library(*db);
    }
    // Gathers the checks of the results, which decide the exit status; the time and memory goals
    // are only printed.
    bool ok = true;
    std::printf("%-44s %13s %13s\n", "measure", "wall", "peak RSS");
    {
        auto source = bench::fresh_library_copy(library, work / "source");
        seed_aggregates(*source);
        const auto first = (work / "first.json").string();
        {
            Measure m;
            export_statistics_file(*source, {first, true}, "1.3.4");
            m.report("export: 50,000 songs, 3,650 days, 300 plays", "2000 ms, 200 MiB");
        }
        // Closed before the import is measured, since the peak covers the whole process.
        source.reset();
        std::printf("file size %.1f MiB\n", static_cast<double>(fs::file_size(first)) / (1 << 20));

        auto target = bench::fresh_library_copy(library, work / "target");
        {
            Measure m;
            // Read inside the measure, and again for the import, so each figure includes parsing
            // the file.
            const auto file = read_statistics_export(first);
            auto preview = target->with(
                [&](sql::Connection& c) { return preview_statistics_import(c, file); });
            m.report("preview of that file", "-");
            if (preview.matched_song_count != kFileSongs) ok = false;
        }
        {
            Measure m;
            const auto file = read_statistics_export(first);
            // The target is a copy of the library without aggregates, so merging into it should
            // give the source's figures unchanged; the round trip below depends on that.
            auto result = target->with([&](sql::Connection& c) {
                return import_statistics_file(c, file, StatisticsImportMode::Merge, false);
            });
            m.report("import of that file (merge)", "2000 ms, 200 MiB");
            if (result.matched_song_count != kFileSongs ||
                result.imported_recent_plays_count != 300)
                ok = false;
        }
        const auto second = (work / "second.json").string();
        export_statistics_file(*target, {second, true}, "1.3.4");
        // Two files without the "stats" key would compare equal as empty strings, hence the second
        // condition.
        const bool same = stats_part(read_all(first)) == stats_part(read_all(second)) &&
                          !stats_part(read_all(first)).empty();
        std::printf("round trip: the \"stats\" members are %s\n",
                    same ? "byte-equal" : "DIFFERENT");
        ok = ok && same;
    }
    {
        // Building, encoding and copying all come before the measure starts, but f stays in memory
        // and so counts in the reported peak.
        const auto f = bench::recent_plays_file(kManyRecentPlays, kLibrarySongs);
        const auto path = work / "recent.json";
        std::ofstream(path, std::ios::binary) << encode_statistics_export(f);
        auto target = bench::fresh_library_copy(library, work / "recent");
        Measure m;
        const auto file = read_statistics_export(path.string());
        auto result = target->with([&](sql::Connection& c) {
            return import_statistics_file(c, file, StatisticsImportMode::Merge, false);
        });
        m.report("import of 100,000 recent plays", "5000 ms");
        // An aggregate query without GROUP BY returns exactly one row, so a single step is enough.
        // UTC times in one fixed text format sort by time, so MIN finds the oldest play kept.
        const auto kept = target->with([](sql::Connection& c) {
            auto st = c.prepare("SELECT COUNT(*), MIN(played_at) FROM recent_plays");
            st.step();
            return fmt::format("{} from {}", st.int64(0), st.text(1));
        });
        std::printf("counted %llu imported plays, kept %s\n",
                    static_cast<unsigned long long>(result.imported_recent_plays_count),
                    kept.c_str());
        // Checks the plays the import counted; the number left in the table is only printed.
        if (result.imported_recent_plays_count != kManyRecentPlays) ok = false;
    }
    if (remove) fs::remove_all(work);
    return ok ? 0 : 1;
}
