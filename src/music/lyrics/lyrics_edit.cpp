/*
 * Answers the lyrics commands. A read loads the song's text from storage and returns it raw,
 * parsed into a payload, or with the place it came from; a save hands the text to the embedded or
 * the sidecar writer and answers with the same record as the edit read.
 */
#include "music/lyrics/lyrics_edit.h"

#include <sys/stat.h>

#include "base/errors.h"
#include "base/paths.h"
#include "music/lyrics/lyrics_engine.h"
#include "music/lyrics/lyrics_storage.h"
#include "music/lyrics/sidecar_lyrics.h"

namespace tavro::lyrics {

void LyricsEditPayload::write_json(JsonWriter& w) const {
    w.begin_object();
    w.field("lyrics", lyrics);
    w.field("source", to_string(source));
    w.field("sourcePath", source_path);
    w.end_object();
}

std::string get_song_lyrics(const std::string& path) {
    return load_song_lyrics_text(path);
}

LyricsPayload get_song_lyrics_payload(const std::string& path) {
    return build_lyrics_payload(load_song_lyrics_text(path));
}

LyricsEditPayload get_song_lyrics_for_edit(const std::string& path) {
    LoadedLyrics loaded = load_song_lyrics(path);
    std::optional<std::string> source_path;
    if (loaded.side_file) source_path = side_file_path_text(*loaded.side_file);
    return {std::move(loaded.text), loaded.source, std::move(source_path)};
}

LyricsEditPayload save_song_lyrics(const std::string& path, std::string lyrics,
                                   LyricsStorageSource source,
                                   const std::optional<std::string>& source_path) {
    // The song must be found before either writer runs, so a save for a missing path throws here
    // and writes nothing.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw CommandError(std::string(kSongFileMissingText));
    if (source == LyricsStorageSource::Embedded) {
        std::string written = write_embedded_lyrics(path, lyrics);
        return {std::move(lyrics), LyricsStorageSource::Embedded, std::move(written)};
    }
    // Empty lands here as well as Sidecar, and the answer names Sidecar for both, with the path
    // the writer returned.
    std::string written = write_lyrics_sidecar(path, source_path, lyrics);
    return {std::move(lyrics), LyricsStorageSource::Sidecar, std::move(written)};
}

}  // namespace tavro::lyrics
