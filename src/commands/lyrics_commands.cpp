// Lyrics commands: each works inside its task (a file's tags, a side file, one folder listing),
// but the payload of a long text, which is built on the compute pool.
#include "commands/register.h"
#include "host/command_records.h"
#include "music/lyrics/lyrics_edit.h"
#include "music/lyrics/lyrics_engine.h"
#include "music/lyrics/lyrics_storage.h"

namespace tavro {

namespace {

// A payload of a longer text is built on the compute pool, where long texts wait for each other
// and not for the workers that every other command needs; a usual text is built in the task.
constexpr std::size_t kPayloadInTaskBytes = 32 * 1024;

}  // namespace

void register_lyrics_commands(CommandTable& t) {
    t.async("get_song_lyrics", [](Invocation& inv) -> Reply {
        return Reply::value(lyrics::get_song_lyrics(inv.path_arg("path")));
    });
    t.async_compute("get_song_lyrics_payload", [](Invocation& inv) -> AsyncStep {
        std::string text = lyrics::load_song_lyrics_text(inv.path_arg("path"));
        if (text.size() <= kPayloadInTaskBytes)
            return Reply::streamed(lyrics::build_lyrics_payload(std::move(text)));
        return Job([text = std::move(text)]() mutable {
            return Reply::streamed(lyrics::build_lyrics_payload(std::move(text)));
        });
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
