// Scanning and parsing commands.
#include "commands/library_list_reply.h"
#include "commands/register.h"
#include "database/database.h"
#include "database/folder_queries.h"
#include "music/scanner/folder_playlists.h"
#include "music/scanner/orchestrator.h"
#include "music/scanner/parse_audio_paths.h"
#include "music/scanner/scan_core.h"
#include "music/song_detail.h"
#include "music/utils.h"

namespace tavro {

// The job entries work in two steps: the outer lambda decodes the arguments while inv is at hand,
// and the job it returns does the slow work later. A job therefore captures values, the state
// handle or the App pointer, and not inv.
void register_scanner_commands(CommandTable& t) {
    // The scans run as blocking jobs, so the main thread stays free while they walk and parse.
    t.job("scan_music_folder", [](Invocation& inv) -> Job {
        auto folder = inv.path_arg("folderPath");
        auto db = inv.state<DbState>("dbState");
        App* app = &inv.app();
        return [app, folder, db]() -> Reply {
            return Reply::streamed(sync_folder_songs(app, folder, *db, 1, 1));
        };
    });
    t.job("scan_folder_as_playlists", [](Invocation& inv) -> Job {
        auto root = inv.path_arg("rootPath");
        auto db = inv.state<DbState>("dbState");
        App* app = &inv.app();
        return [app, root, db]() -> Reply {
            // The songs come from the same call that scan_music_folder makes; only the grouping
            // into playlists is added.
            auto songs = sync_folder_songs(app, root, *db, 1, 1);
            return Reply::streamed(group_folder_playlists(songs));
        };
    });
    t.job("scan_library", [](Invocation& inv) -> Job {
        auto db = inv.state<DbState>("dbState");
        App* app = &inv.app();
        // The caller's version is copied now because the job cannot ask inv for it later.
        return [app, db, held = inv.held_version()]() -> Reply {
            // The scan has to come first, as the version is compared after it. If the caller holds
            // "a" and the version is still "a", the reply is same_as; if the scan moved it to "b",
            // the whole list is sent.
            scan_library_folders(*app, *db);
            return library_song_list_reply(*db, app->data_dir(), held);
        };
    });
    t.job("get_folder_first_song", [](Invocation& inv) -> Job {
        auto folder = inv.arg<std::string>("folderPath");
        auto db = inv.state<DbState>("dbState");
        return [folder, db]() -> Reply {
            // Only the lookup runs under the database lock; the reply is built after it.
            auto first =
                db->with([&](sql::Connection& c) { return folder_first_song_path(c, folder); });
            return Reply::value(first);
        };
    });
    t.job("parse_audio_files", [](Invocation& inv) {
        auto paths = inv.path_list_arg("paths");
        // The job is mutable so that it can move the captured list onward, which leaves nothing
        // for a second run.
        return Job([paths = std::move(paths)]() mutable {
            return Reply::streamed(parse_audio_paths(std::move(paths)));
        });
    });
    // Runs in its task: one indexed row read and one file's tags.
    t.async("get_song_detail", [](Invocation& inv) -> Reply {
        auto path = inv.path_arg("path");
        auto db = inv.state<DbState>("dbState");
        return Reply::value(get_song_detail(*db, path));
    });
    // A job too: on a large folder the walk and the parsing take seconds.
    t.job("refresh_folder_songs", [](Invocation& inv) -> Job {
        auto folder = inv.path_arg("folderPath");
        auto db = inv.state<DbState>("dbState");
        return [folder, db]() -> Reply {
            // The null pointer takes the place of the App that scan_music_folder passes; otherwise
            // the call is the same.
            return Reply::streamed(sync_folder_songs(nullptr, folder, *db, 1, 1));
        };
    });
}

}  // namespace tavro
