#pragma once
// The bodies of the four lyrics commands and the record the editor reads and the save answers.
#include <optional>
#include <string>

#include "base/json_writer.h"
#include "host/command_records.h"
#include "music/lyrics/lyrics_payload.h"

namespace tavro::lyrics {

struct LyricsEditPayload {
    std::string lyrics;
    LyricsStorageSource source = LyricsStorageSource::Empty;
    std::optional<std::string> source_path;  // written as null when none

    void write_json(JsonWriter& w) const;
};

inline constexpr std::string_view kSongFileMissingText = "Song file does not exist";

// The song path is used as the caller sends it; answered paths are in the normal form.
std::string get_song_lyrics(const std::string& path);
LyricsPayload get_song_lyrics_payload(const std::string& path);
LyricsEditPayload get_song_lyrics_for_edit(const std::string& path);
// "embedded" writes the tag item (source_path unused); "sidecar" and "empty" write a side file.
// Throws CommandError.
LyricsEditPayload save_song_lyrics(const std::string& path, std::string lyrics,
                                   LyricsStorageSource source,
                                   const std::optional<std::string>& source_path);

}  // namespace tavro::lyrics
