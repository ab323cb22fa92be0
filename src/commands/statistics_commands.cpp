// Listening-statistics commands.
#include "commands/register.h"
#include "database/database.h"
#include "host/command_records.h"
#include "statistics/behavior_stats.h"
#include "statistics/library_stats.h"
#include "statistics/recent_history.h"
#include "statistics/record_listen.h"
#include "statistics/stat_time.h"

namespace tavro {

void register_statistics_commands(CommandTable& t) {
    auto db = [](Invocation& inv) { return inv.state<DbState>("db"); };
    t.sync("record_play", [db](Invocation& inv) -> Reply {
        auto state = db(inv);
        auto payload = inv.arg<RecordPlayPayload>("payload");
        state->with([&](sql::Connection& c) { record_play(c, payload, unix_now_seconds()); });
        return Reply::null();
    });
    t.sync("add_to_history", [db](Invocation& inv) -> Reply {
        auto state = db(inv);
        auto path = inv.arg<std::string>("songPath");
        state->with([&](sql::Connection& c) { add_to_history(c, path, unix_now_seconds()); });
        return Reply::null();
    });
    t.sync("import_recent_history", [db](Invocation& inv) -> Reply {
        db(inv);
        inv.arg<std::vector<RecentHistoryImportEntry>>("entries");
        not_available(inv);
    });
    t.sync("remove_from_recent_history", [db](Invocation& inv) -> Reply {
        db(inv);
        inv.arg<std::vector<std::string>>("songPaths");
        not_available(inv);
    });
    t.sync("clear_recent_history", [db](Invocation& inv) -> Reply {
        db(inv);
        not_available(inv);
    });
    t.sync("get_recent_history", [db](Invocation& inv) -> Reply {
        auto state = db(inv);
        auto limit = inv.opt<std::uint64_t>("limit");
        auto entries =
            state->with([&](sql::Connection& c) { return get_recent_history(c, limit); });
        return Reply::value(entries);
    });
    t.sync("get_recent_song_paths_view", [db](Invocation& inv) -> Reply {
        db(inv);
        inv.arg<std::vector<RecentHistoryImportEntry>>("recentEntries");
        inv.opt<std::string>("query");
        inv.arg<SongPathSortMode>("sortMode");
        not_available(inv);
    });
    t.sync("get_favorite_song_paths_view", [db](Invocation& inv) -> Reply {
        db(inv);
        inv.arg<std::vector<std::string>>("favoritePaths");
        inv.opt<std::string>("query");
        inv.arg<SongPathSortMode>("sortMode");
        inv.opt<std::string>("detailFilterType");
        inv.opt<std::string>("detailFilterValue");
        not_available(inv);
    });
    t.sync("get_recent_album_catalog", [db](Invocation& inv) -> Reply {
        db(inv);
        inv.arg<std::vector<RecentHistoryImportEntry>>("recentEntries");
        not_available(inv);
    });
    t.sync("get_favorite_album_catalog", [db](Invocation& inv) -> Reply {
        db(inv);
        inv.arg<std::vector<std::string>>("favoritePaths");
        not_available(inv);
    });
    t.sync("get_favorite_artist_catalog", [db](Invocation& inv) -> Reply {
        db(inv);
        inv.arg<std::vector<std::string>>("favoritePaths");
        not_available(inv);
    });
    t.sync("get_recent_playlist_catalog", [](Invocation& inv) -> Reply {
        inv.arg<std::vector<PlaylistImportItem>>("playlists");
        inv.arg<std::vector<RecentHistoryImportEntry>>("recentEntries");
        not_available(inv);
    });
    // The dashboard's two figures read the whole library or history: blocking jobs.
    t.job("get_library_stats", [db](Invocation& inv) -> Job {
        auto state = db(inv);
        return [state]() -> Reply {
            auto stats = state->with(
                [](sql::Connection& c) { return get_library_stats(c, unix_now_seconds()); });
            return Reply::value(stats);
        };
    });
    for (const char* name : {"get_format_distribution", "get_quality_distribution"}) {
        t.sync(name, [db](Invocation& inv) -> Reply {
            db(inv);
            not_available(inv);
        });
    }
    t.job("get_behavior_stats", [db](Invocation& inv) -> Job {
        auto state = db(inv);
        auto range = inv.arg<TimeRange>("timeRange");
        return [state, range]() -> Reply {
            auto stats = state->with([range](sql::Connection& c) {
                return get_behavior_stats(c, range, unix_now_seconds());
            });
            return Reply::value(stats);
        };
    });
    t.sync("export_statistics_file", [db](Invocation& inv) -> Reply {
        db(inv);
        inv.arg<StatisticsExportOptions>("options");
        not_available(inv);
    });
    t.sync("preview_statistics_import", [db](Invocation& inv) -> Reply {
        db(inv);
        inv.arg<StatisticsImportPreviewOptions>("options");
        not_available(inv);
    });
    t.sync("import_statistics_file", [db](Invocation& inv) -> Reply {
        db(inv);
        inv.arg<StatisticsImportOptions>("options");
        not_available(inv);
    });
}

}  // namespace tavro
