// Lyrics commands: each works inside its task (a file's tags, a side file, one folder listing).
#include "commands/register.h"
#include "host/command_records.h"
#include "music/lyrics/lyrics_edit.h"

namespace tavro {

void register_lyrics_commands(CommandTable& t) {
    t.async("get_song_lyrics", [](Invocation& inv) -> Reply {
        return Reply::value(lyrics::get_song_lyrics(inv.path_arg("path")));
    });
    t.async("get_song_lyrics_payload", [](Invocation& inv) -> Reply {
        return Reply::value(lyrics::get_song_lyrics_payload(inv.path_arg("path")));
    });
    t.async("get_song_lyrics_for_edit", [](Invocation& inv) -> Reply {
        return Reply::value(lyrics::get_song_lyrics_for_edit(inv.path_arg("path")));
    });
    t.async("save_song_lyrics", [](Invocation& inv) -> Reply {
        auto path = inv.path_arg("path");
        auto text = inv.arg<std::string>("lyrics");
        auto source = inv.arg<LyricsStorageSource>("source");
        auto source_path = inv.opt_path_arg("sourcePath");
        return Reply::value(lyrics::save_song_lyrics(path, std::move(text), source, source_path));
    });
}

}  // namespace tavro
