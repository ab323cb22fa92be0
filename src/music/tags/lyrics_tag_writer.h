#pragma once
// Writes edited lyrics into one tag of an audio file through TagLib. Only that tag is saved:
// no ID3v1 copy is made, no other tag is stripped, and an ID3v2 tag keeps its version (2.3 or
// 2.4). The file is opened by the type the reader found in its content, never by its name.
#include <optional>
#include <string>
#include <string_view>

#include "music/tags/file_tags.h"
#include "music/tags/tag_pickers.h"

namespace tavro::tags {

inline constexpr std::string_view kNoWritableLyricsTagText =
    "Song file does not support writable lyrics tags";
inline constexpr std::string_view kNulInLyricsText =
    "The lyrics hold a NUL character (U+0000), which a tag cannot keep; remove it or save the "
    "lyrics as a side file";

// `file` is what read_tagged_file gave for `path`, `found` what read_embedded_lyrics found in
// it. The target is the tag that holds the found item, else the file type's primary tag. There
// the found item takes the lyrics in its place (blank lyrics remove it), and the other items
// under its key and description go; without a found item the standard lyrics items are
// replaced by one (language "XXX", no description). Blank: empty once trimmed of Unicode white
// space. The song is saved through a new copy renamed over it (song_rewrite.h), links
// followed. Lyrics holding U+0000 are refused before anything is written. Returns the error
// text, none on success; on failure the song is as it was.
std::optional<std::string> write_lyrics_into_tag(const std::string& path, const FileTags& file,
                                                 const std::optional<EmbeddedLyrics>& found,
                                                 std::string_view lyrics);

}  // namespace tavro::tags
