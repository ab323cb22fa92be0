#pragma once
// A song's side file: the song's stem with ".lrc" in the song's folder, found also where the
// name differs in ASCII letter case only. Its text is UTF-8 as a whole, or it is not read.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tavro::lyrics {

// The last name of the path without its last extension ("a.b.mp3" -> "a.b"; ".mp3" stays);
// none for an empty path, a root, or a name of "." or "..".
std::optional<std::string> song_file_stem(std::string_view song_path);
// The path without its last name ("" for a bare name); none for an empty path or a root.
std::optional<std::string> song_parent_folder(std::string_view song_path);

struct SidecarLyrics {
    std::string text;  // exactly as read, a byte-order mark included
    std::string path;  // the file read, as built from the song path
};

// The direct side file first, then the folder's entries in listing order. Never fails.
std::optional<SidecarLyrics> read_sidecar_lyrics(const std::string& song_path);

// True when `target` is a file the reader could take for this song: in the song's folder (both
// in the normal form), with the song's stem ignoring ASCII case and the extension "lrc"
// ignoring ASCII case, and not the song file itself.
bool is_side_file_of(const std::string& song_path, const std::string& target);

// A side file's path in the normal form of its folder, with its own name kept: a side file
// that is a symbolic link is answered as the link, which the save accepts and writes through.
std::string side_file_path_text(const std::string& path);

inline constexpr std::string_view kNotASideFileText =
    "The lyrics file must be a .lrc file with the song's name in the song's folder";

using SidecarFileWriter =
    std::function<std::error_code(std::string_view bytes, const std::filesystem::path& target)>;

// Writes the lyrics' bytes as they are to `target` when it is given and not blank (it must be a
// side file of the song), else to the song's own side file, through a temporary sibling
// renamed over the old file (a link is followed and stays; an existing side file in a folder
// that allows no new files is written in place). Answers side_file_path_text of the written
// path; throws CommandError with "Invalid song path", "Song parent folder does not exist",
// kNotASideFileText or the I/O error's text. `write` is the file writer (write_file_atomically;
// tests inject failures).
std::string write_lyrics_sidecar(const std::string& song_path,
                                 const std::optional<std::string>& target, std::string_view lyrics,
                                 const SidecarFileWriter& write);
std::string write_lyrics_sidecar(const std::string& song_path,
                                 const std::optional<std::string>& target, std::string_view lyrics);

}  // namespace tavro::lyrics
