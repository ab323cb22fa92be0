// Library store commands: folders, song lists and views, catalogs, folder trees, clearing.
#include "commands/library_list_reply.h"
#include "commands/register.h"
#include "database/app_data_reset.h"
#include "database/database.h"
#include "host/command_records.h"
#include "music/folder_tree.h"
#include "music/library_all_view.h"
#include "music/library_catalogs.h"
#include "music/library_folder_view.h"
#include "music/library_folders.h"
#include "music/library_song.h"
#include "music/sidebar_folders.h"
#include "music/utils.h"
#include "support/icu/unicode_text.h"

namespace tavro {

namespace {

// A job that runs `query` under the database lock and replies with its result; the reply is
// encoded after the lock is released, as it is sent.
template <class F>
Job db_job(std::shared_ptr<DbState> db, F query) {
    // The result outlives the lock, so query must return data that stands on its own and does not
    // refer to the connection. The closure's shared pointer keeps the database state alive until
    // the job is done.
    return [db = std::move(db), query = std::move(query)]() -> Reply {
        auto result = db->with([&](sql::Connection& c) { return query(c); });
        return Reply::streamed(std::move(result));
    };
}

// As db_job, for bodies that answer null.
template <class F>
Job db_null_job(std::shared_ptr<DbState> db, F work) {
    // The null reply is made only after work has returned; an exception from it leaves the job
    // instead.
    return [db = std::move(db), work = std::move(work)]() -> Reply {
        db->with([&](sql::Connection& c) { work(c); });
        return Reply::null();
    };
}

// The folder to add, normalised. An empty or blank path would name no folder and cover every
// song, so that removing a real folder afterwards removed nothing.
std::string folder_to_add(Invocation& inv) {
    std::string path = inv.path_arg("path");
    // The trimmed view serves this test alone: white space around an accepted path goes on to
    // normalize_path() as it came.
    if (trim_unicode_whitespace_view(path).empty())
        throw CommandError("Folder path cannot be empty");
    return normalize_path(path);
}

}  // namespace

// Commands here work in two stages: the outer lambda reads and checks the arguments while it has
// the invocation, and the job it returns does the database work with copies of them. A refused
// argument therefore fails before there is a job to run.
void register_library_commands(CommandTable& t) {
    t.job("add_library_folder", [](Invocation& inv) {
        auto path = folder_to_add(inv);
        // The inner lambda copies path, since it runs after the locals of this one are gone.
        return db_null_job(inv.state<DbState>("dbState"),
                           [path](sql::Connection& c) { add_library_folder_row(c, path); });
    });
    t.job("remove_library_folder", [](Invocation& inv) {
        // Removal has no test for a blank path, but uses the same normalize_path() as adding does,
        // so that both spell a folder alike.
        auto path = normalize_path(inv.arg<std::string>("path"));
        return db_null_job(inv.state<DbState>("dbState"),
                           [path](sql::Connection& c) { remove_library_folder_rows(c, path); });
    });
    t.job("add_sidebar_folder", [](Invocation& inv) {
        auto path = folder_to_add(inv);
        return db_null_job(inv.state<DbState>("dbState"),
                           [path](sql::Connection& c) { add_sidebar_folder_row(c, path); });
    });
    t.job("remove_sidebar_folder", [](Invocation& inv) {
        auto path = normalize_path(inv.arg<std::string>("path"));
        return db_null_job(inv.state<DbState>("dbState"),
                           [path](sql::Connection& c) { remove_sidebar_folder_row(c, path); });
    });
    t.job("clear_all_app_data", [](Invocation& inv) -> Job {
        auto db = inv.state<DbState>("dbState");
        // Resolved before any work, so "unknown path" removes nothing.
        auto data_dir = inv.app().data_dir();
        return [db, data_dir]() -> Reply {
            // The tables are cleared under the lock, and the covers folder is removed after its
            // release, so file deletion does not hold up other users of the database. If clearing
            // throws, the covers stay.
            db->with([](sql::Connection& c) { clear_library_tables(c); });
            remove_covers_folder(data_dir);
            return Reply::null();
        };
    });
    t.job("get_folder_children", [](Invocation& inv) {
        auto folder = normalize_path(inv.arg<std::string>("folderPath"));
        return db_job(inv.state<DbState>("dbState"),
                      [folder](sql::Connection& c) { return build_folder_children(c, folder); });
    });
    t.job("get_library_album_catalog", [](Invocation& inv) {
        // A plain function serves as well as a lambda: db_job only needs something it can call
        // with a connection.
        return db_job(inv.state<DbState>("dbState"), query_album_catalog);
    });
    t.job("get_library_artist_catalog", [](Invocation& inv) {
        return db_job(inv.state<DbState>("dbState"), query_artist_catalog);
    });
    t.job("get_library_folders", [](Invocation& inv) {
        return db_job(inv.state<DbState>("dbState"), list_library_folders);
    });
    t.job("get_library_hierarchy", [](Invocation& inv) {
        // The library and sidebar trees come from the same builder and differ only in the
        // FolderRoots value.
        return db_job(inv.state<DbState>("dbState"), [](sql::Connection& c) {
            return build_folder_hierarchy(c, FolderRoots::Library);
        });
    });
    t.job("get_library_songs_cached", [](Invocation& inv) -> Job {
        // Not a db_job: library_song_list_reply() is given the whole database state and builds the
        // reply itself, so the locking is left to it. The captures are evaluated now, so the job
        // no longer needs the invocation.
        return [db = inv.state<DbState>("dbState"), data_dir = inv.app().data_dir(),
                held = inv.held_version()]() -> Reply {
            return library_song_list_reply(*db, data_dir, held);
        };
    });
    t.job("get_sidebar_folders", [](Invocation& inv) {
        return db_job(inv.state<DbState>("dbState"), list_sidebar_folders);
    });
    t.job("get_sidebar_hierarchy", [](Invocation& inv) {
        return db_job(inv.state<DbState>("dbState"), [](sql::Connection& c) {
            return build_folder_hierarchy(c, FolderRoots::Sidebar);
        });
    });
    t.job("get_library_song_paths_by_album", [](Invocation& inv) {
        // The key goes to the query as given; unlike the folder paths it is not normalised.
        auto key = inv.arg<std::string>("albumKey");
        return db_job(inv.state<DbState>("dbState"),
                      [key](sql::Connection& c) { return query_song_paths_by_album(c, key); });
    });
    t.job("get_library_song_paths_by_artist", [](Invocation& inv) {
        auto name = inv.arg<std::string>("artistName");
        return db_job(inv.state<DbState>("dbState"),
                      [name](sql::Connection& c) { return query_song_paths_by_artist(c, name); });
    });
    t.job("get_library_song_paths_for_all_view", [](Invocation& inv) {
        // The search text and both filters are handed on just as opt() returned them, so the query
        // function decides what a missing one means.
        auto query = inv.opt<std::string>("query");
        auto artist = inv.opt<std::string>("artistFilter");
        auto album = inv.opt<std::string>("albumFilter");
        auto sort = inv.arg<LibrarySongSortMode>("sortMode");
        // Copies what the body uses, so that nothing refers back to this lambda's locals when the
        // job runs.
        return db_job(inv.state<DbState>("dbState"), [=](sql::Connection& c) {
            return query_all_view_song_paths(c, query, artist, album, sort);
        });
    });
    t.job("get_library_all_view_first_songs", [](Invocation& inv) {
        auto query = inv.opt<std::string>("query");
        auto artist = inv.opt<std::string>("artistFilter");
        auto album = inv.opt<std::string>("albumFilter");
        auto sort = inv.arg<LibrarySongSortMode>("sortMode");
        auto count = inv.arg<std::uint32_t>("count");
        // Asked at start beside the whole song list: read on a connection of its own, so
        // that it does not wait for that list.
        return [data_dir = inv.app().data_dir(), query, artist, album, sort, count]() -> Reply {
            // The connection lasts only for this body, while the reply is encoded as it is sent,
            // so the songs returned must not depend on it.
            auto reader = open_library_reader(data_dir);
            return Reply::streamed(
                query_all_view_first_songs(reader, query, artist, album, sort, count));
        };
    });
    t.job("get_library_song_paths_for_folder_view", [](Invocation& inv) {
        // Only the folder is normalised; the search text and the sort mode are passed on
        // unchanged.
        auto folder = normalize_path(inv.arg<std::string>("folderPath"));
        auto query = inv.opt<std::string>("query");
        auto sort = inv.arg<FolderSongSortMode>("sortMode");
        return db_job(inv.state<DbState>("dbState"), [=](sql::Connection& c) {
            return query_folder_view_song_paths(c, folder, query, sort);
        });
    });
}

}  // namespace tavro
