// Library store commands: folders, song lists and views, catalogs, folder trees, clearing.
#include "commands/register.h"
#include "database/database.h"
#include "command_records.h"
#include "music/utils.h"

namespace tavro {


void register_library_commands(CommandTable& t) {
    for (const char* name : {"add_library_folder", "add_sidebar_folder", "remove_library_folder",
                             "remove_sidebar_folder"}) {
        t.job(name, [](Invocation& inv) {
            normalize_path(inv.arg<std::string>("path"));
            inv.state<DbState>("dbState");
            return pending_job(inv);
        });
    }
    t.job("clear_all_app_data", [](Invocation& inv) {
        inv.state<DbState>("dbState");
        return pending_job(inv);
    });
    t.job("get_folder_children", [](Invocation& inv) {
        normalize_path(inv.arg<std::string>("folderPath"));
        inv.state<DbState>("dbState");
        return pending_job(inv);
    });
    for (const char* name : {"get_library_album_catalog", "get_library_artist_catalog",
                             "get_library_folders", "get_library_hierarchy",
                             "get_library_songs_cached", "get_sidebar_folders",
                             "get_sidebar_hierarchy"}) {
        t.job(name, [](Invocation& inv) {
            inv.state<DbState>("dbState");
            return pending_job(inv);
        });
    }
    t.job("get_library_song_paths_by_album", [](Invocation& inv) {
        inv.arg<std::string>("albumKey");
        inv.state<DbState>("dbState");
        return pending_job(inv);
    });
    t.job("get_library_song_paths_by_artist", [](Invocation& inv) {
        inv.arg<std::string>("artistName");
        inv.state<DbState>("dbState");
        return pending_job(inv);
    });
    t.job("get_library_song_paths_for_all_view", [](Invocation& inv) {
        inv.opt<std::string>("query");
        inv.opt<std::string>("artistFilter");
        inv.opt<std::string>("albumFilter");
        inv.arg<LibrarySongSortMode>("sortMode");
        inv.state<DbState>("dbState");
        return pending_job(inv);
    });
    t.job("get_library_song_paths_for_folder_view", [](Invocation& inv) {
        normalize_path(inv.arg<std::string>("folderPath"));
        inv.opt<std::string>("query");
        inv.arg<FolderSongSortMode>("sortMode");
        inv.state<DbState>("dbState");
        return pending_job(inv);
    });
}

}  // namespace tavro
