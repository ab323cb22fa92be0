// Scanning and parsing commands.
#include "commands/register.h"
#include "database/database.h"
#include "music/scanner/parse_audio_paths.h"

namespace tavro {

void register_scanner_commands(CommandTable& t) {
    t.job("scan_music_folder", [](Invocation& inv) {
        inv.arg<std::string>("folderPath");
        inv.state<DbState>("dbState");
        return pending_job(inv);
    });
    t.job("scan_folder_as_playlists", [](Invocation& inv) {
        inv.arg<std::string>("rootPath");
        inv.state<DbState>("dbState");
        return pending_job(inv);
    });
    t.job("scan_library", [](Invocation& inv) {
        inv.state<DbState>("dbState");
        return pending_job(inv);
    });
    t.job("get_folder_first_song", [](Invocation& inv) {
        inv.arg<std::string>("folderPath");
        inv.state<DbState>("dbState");
        return pending_job(inv);
    });
    t.job("parse_audio_files", [](Invocation& inv) {
        auto paths = inv.arg<std::vector<std::string>>("paths");
        return Job([paths = std::move(paths)]() mutable {
            return Reply::value(parse_audio_paths(std::move(paths)));
        });
    });
    t.async("get_song_detail", [](Invocation& inv) -> Reply {
        inv.arg<std::string>("path");
        inv.state<DbState>("dbState");
        not_available(inv);
    });
    t.sync("refresh_folder_songs", [](Invocation& inv) -> Reply {
        inv.arg<std::string>("folderPath");
        inv.state<DbState>("dbState");
        not_available(inv);
    });
}

}  // namespace tavro
