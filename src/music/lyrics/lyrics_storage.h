#pragma once
// Where a song's lyrics live: a lyrics item in the file's tags, else the side file. Every call
// reads the disk anew and keeps nothing.
#include <optional>
#include <string>
#include <string_view>

#include "host/command_records.h"

namespace tavro::lyrics {

struct LoadedLyrics {
    std::string text;  // the tag item's trimmed text, or the side file's text as read
    LyricsStorageSource source = LyricsStorageSource::Empty;
    std::optional<std::string> side_file;  // the side file read, as built from the song path
};

// Tags first (a file whose tags cannot be read counts as having none, and a lyrics item above
// kMaxLyricsTextBytes counts as none), then the side file. Never fails.
LoadedLyrics load_song_lyrics(const std::string& song_path);
std::string load_song_lyrics_text(const std::string& song_path);

// Writes the lyrics into the tag item the load finds (or the file type's primary tag) and
// answers the song path in the normal form; throws CommandError with the reader's or writer's
// text. Saves of one song run one after the other.
std::string write_embedded_lyrics(const std::string& song_path, std::string_view lyrics);

}  // namespace tavro::lyrics
