// Lyrics commands (they work inside their task).
#include "commands/register.h"
#include "host/command_records.h"

namespace tavro {

void register_lyrics_commands(CommandTable& t) {
    for (const char* name :
         {"get_song_lyrics", "get_song_lyrics_for_edit", "get_song_lyrics_payload"}) {
        t.async(name, [](Invocation& inv) -> Reply {
            inv.arg<std::string>("path");
            not_available(inv);
        });
    }
    t.async("save_song_lyrics", [](Invocation& inv) -> Reply {
        inv.arg<std::string>("path");
        inv.arg<std::string>("lyrics");
        inv.arg<LyricsStorageSource>("source");
        inv.opt<std::string>("sourcePath");
        not_available(inv);
    });
}

}  // namespace tavro
