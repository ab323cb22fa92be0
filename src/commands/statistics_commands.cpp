// Listening-statistics commands.
#include "commands/register.h"
#include "database/database.h"
#include "host/command_records.h"
#include "statistics/behavior_stats.h"
#include "statistics/format_distributions.h"
#include "statistics/library_stats.h"
#include "statistics/recent_favorite_catalogs.h"
#include "statistics/recent_history.h"
#include "statistics/recent_history_edits.h"
#include "statistics/record_listen.h"
#include "statistics/song_path_views.h"
#include "statistics/stat_time.h"
#include "statistics/statistics_export.h"
#include "statistics/statistics_file.h"
#include "statistics/statistics_import.h"

namespace tavro {

void register_statistics_commands(CommandTable& t) {
    // Looks the database state up anew for each call. The handlers capture this small lambda by
    // value because they are stored in the table and run after this function has returned.
    auto db = [](Invocation& inv) { return inv.state<DbState>("db"); };
    // Listens and history reads are queued, not run on the main thread: a long job may hold the
    // database for seconds. The queue keeps their call order, so a listen is stored before the
    // next one and seen by the reads called after it.
    t.queued("record_play", [db](Invocation& inv) -> Job {
        auto state = db(inv);
        // Decoded before the job is made, so a malformed payload fails the call itself and never
        // enters the queue.
        auto payload = inv.arg<RecordPlayPayload>("payload");
        return [state, payload = std::move(payload)]() -> Reply {
            // The clock is read inside the job with the lock already held, so the time passed on
            // is when the listen is stored. A call that waits 3 seconds in the queue gets a time 3
            // seconds later than its request.
            state->with([&](sql::Connection& c) { record_play(c, payload, unix_now_seconds()); });
            return Reply::null();
        };
    });
    t.queued("add_to_history", [db](Invocation& inv) -> Job {
        auto state = db(inv);
        // Taken as plain text, whereas the removal command below decodes its songs with
        // path_list_arg.
        auto path = inv.arg<std::string>("songPath");
        return [state, path = std::move(path)]() -> Reply {
            state->with([&](sql::Connection& c) { add_to_history(c, path, unix_now_seconds()); });
            return Reply::null();
        };
    });
    // The history edits, views and catalogs resolve every path they are given on the disk and
    // look it up: blocking jobs.
    t.job("import_recent_history", [db](Invocation& inv) -> Job {
        auto state = db(inv);
        auto entries = inv.arg<std::vector<RecentHistoryImportEntry>>("entries");
        return [state, entries = std::move(entries)]() -> Reply {
            // This function receives the DbState and not a connection, so it decides itself when
            // to lock. The same holds for the other calls here that are given *state; do not wrap
            // them in with(), or the lock would already be held when they ask for it.
            import_recent_history(*state, entries);
            return Reply::null();
        };
    });
    t.job("remove_from_recent_history", [db](Invocation& inv) -> Job {
        auto state = db(inv);
        auto paths = inv.path_list_arg("songPaths");
        return [state, paths = std::move(paths)]() -> Reply {
            remove_from_recent_history(*state, paths);
            return Reply::null();
        };
    });
    // One statement, but a long history holds a million 'recent' rows: seconds of deleting.
    t.job("clear_recent_history", [db](Invocation& inv) -> Job {
        auto state = db(inv);
        return [state]() -> Reply {
            clear_recent_history(*state);
            return Reply::null();
        };
    });
    t.queued("get_recent_history", [db](Invocation& inv) -> Job {
        auto state = db(inv);
        // A missing limit is passed on as an empty optional, which is not the same as a limit of
        // 0; get_recent_history decides what either means.
        auto limit = inv.opt<std::uint64_t>("limit");
        return [state, limit]() -> Reply {
            // The rows are gathered into entries under the lock and encoded after it, so a long
            // reply does not keep other users of the connection waiting.
            auto entries =
                state->with([&](sql::Connection& c) { return get_recent_history(c, limit); });
            return Reply::value(entries);
        };
    });
    t.job("get_recent_song_paths_view", [db](Invocation& inv) -> Job {
        auto state = db(inv);
        auto entries = inv.arg<std::vector<RecentHistoryImportEntry>>("recentEntries");
        // The search text may be left out, but sortMode is read with arg and so must be present.
        SongPathViewQuery view{inv.opt<std::string>("query"),
                               inv.arg<SongPathSortMode>("sortMode")};
        return [state, entries = std::move(entries), view]() -> Reply {
            return Reply::value(get_recent_song_paths_view(*state, entries, view));
        };
    });
    t.job("get_favorite_song_paths_view", [db](Invocation& inv) -> Job {
        auto state = db(inv);
        auto paths = inv.path_list_arg("favoritePaths");
        SongPathViewQuery view{inv.opt<std::string>("query"),
                               inv.arg<SongPathSortMode>("sortMode")};
        // The filter's type and value are optional independently of each other. Both are passed on
        // as they came, with no check here that they arrive as a pair.
        auto type = inv.opt<std::string>("detailFilterType");
        auto value = inv.opt<std::string>("detailFilterValue");
        return [state, paths = std::move(paths), view, type, value]() -> Reply {
            return Reply::value(get_favorite_song_paths_view(*state, paths, view, type, value));
        };
    });
    t.job("get_recent_album_catalog", [db](Invocation& inv) -> Job {
        auto state = db(inv);
        auto entries = inv.arg<std::vector<RecentHistoryImportEntry>>("recentEntries");
        return [state, entries = std::move(entries)]() -> Reply {
            return Reply::value(get_recent_album_catalog(*state, entries));
        };
    });
    t.job("get_favorite_album_catalog", [db](Invocation& inv) -> Job {
        auto state = db(inv);
        auto paths = inv.path_list_arg("favoritePaths");
        // The list is moved into the job, so it is not copied and the job owns it for as long as
        // it runs.
        return [state, paths = std::move(paths)]() -> Reply {
            return Reply::value(get_favorite_album_catalog(*state, paths));
        };
    });
    t.job("get_favorite_artist_catalog", [db](Invocation& inv) -> Job {
        auto state = db(inv);
        auto paths = inv.path_list_arg("favoritePaths");
        return [state, paths = std::move(paths)]() -> Reply {
            return Reply::value(get_favorite_artist_catalog(*state, paths));
        };
    });
    // This catalog is made from the two lists in the arguments alone. It is the one command here
    // that fetches no database state, so it never waits for the lock.
    t.job("get_recent_playlist_catalog", [](Invocation& inv) -> Job {
        auto playlists = inv.arg<std::vector<PlaylistImportItem>>("playlists");
        auto entries = inv.arg<std::vector<RecentHistoryImportEntry>>("recentEntries");
        return [playlists = std::move(playlists), entries = std::move(entries)]() -> Reply {
            return Reply::value(get_recent_playlist_catalog(playlists, entries));
        };
    });
    // The dashboard's two figures read the whole library or history: blocking jobs.
    t.job("get_library_stats", [db](Invocation& inv) -> Job {
        auto state = db(inv);
        return [state]() -> Reply {
            // The lambda returns the figures by value, which lets the lock go before the reply is
            // built. The current time is handed in, so the function need not read the clock
            // itself.
            auto stats = state->with(
                [](sql::Connection& c) { return get_library_stats(c, unix_now_seconds()); });
            return Reply::value(stats);
        };
    });
    // Each counts every song.
    t.job("get_format_distribution", [db](Invocation& inv) -> Job {
        auto state = db(inv);
        // The function itself is given to with(), which calls it with the connection; a lambda
        // would be needed only to pass further arguments, as get_behavior_stats does below.
        return [state]() -> Reply { return Reply::value(state->with(get_format_distribution)); };
    });
    t.job("get_quality_distribution", [db](Invocation& inv) -> Job {
        auto state = db(inv);
        return [state]() -> Reply { return Reply::value(state->with(get_quality_distribution)); };
    });
    t.job("get_behavior_stats", [db](Invocation& inv) -> Job {
        auto state = db(inv);
        auto range = inv.arg<TimeRange>("timeRange");
        return [state, range]() -> Reply {
            // The range is copied into both lambdas, so the job does not depend on anything from
            // the call that created it.
            auto stats = state->with([range](sql::Connection& c) {
                return get_behavior_stats(c, range, unix_now_seconds());
            });
            return Reply::value(stats);
        };
    });
    // The statistics file: each reads or writes every aggregate row, so blocking jobs. The
    // import and its preview read the file before they take the lock; the export writes it
    // after.
    t.job("export_statistics_file", [db](Invocation& inv) -> Job {
        auto state = db(inv);
        auto options = inv.arg<StatisticsExportOptions>("options");
        // The version text is copied out of the configuration now, since the job keeps no
        // reference to the App.
        std::string version = inv.app().config().version;
        return [state, options, version]() -> Reply {
            return Reply::value(export_statistics_file(*state, options, version));
        };
    });
    t.job("preview_statistics_import", [db](Invocation& inv) -> Job {
        auto state = db(inv);
        auto options = inv.arg<StatisticsImportPreviewOptions>("options");
        return [state, options]() -> Reply {
            // A file that cannot be read or understood should fail at this point, before the
            // database is involved. Keep the read outside with(), or a slow disk would block every
            // other command that needs the connection.
            const auto file = read_statistics_export(options.file_path);
            auto preview =
                state->with([&](sql::Connection& c) { return preview_statistics_import(c, file); });
            return Reply::value(preview);
        };
    });
    t.job("import_statistics_file", [db](Invocation& inv) -> Job {
        auto state = db(inv);
        auto options = inv.arg<StatisticsImportOptions>("options");
        return [state, options]() -> Reply {
            // The import reads the file again and takes nothing over from an earlier preview. If
            // the file changed between the two commands, what is imported is its present content,
            // not what the preview showed.
            const auto file = read_statistics_export(options.file_path);
            auto result = state->with([&](sql::Connection& c) {
                // The mode and the choice to continue with a duplicate come from this call's
                // options; the preview stores neither. The whole import runs within one hold of
                // the lock, so no other user of the shared connection gets in between its steps.
                return import_statistics_file(c, file, options.mode,
                                              options.continue_duplicate_import);
            });
            return Reply::value(result);
        };
    });
}

}  // namespace tavro
