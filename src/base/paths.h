#pragma once
// The path normal form and the path helpers that every layer shares. Paths use the one
// separator '/'; '\' is an ordinary name character. Comparisons are byte for byte.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

// An existing path: its canonical absolute form (links resolved, no trailing '/').
// A missing path: the text as given.
std::string normalize_path(std::string_view path);

// LIKE escapes with the escape character '^': ^ -> ^^, then % -> ^%, then _ -> ^_.
std::string escape_like_pattern(std::string_view text);

// A folder and everything below it, selected in SQL by kFolderSubtreeCondition with
// ?1 = folder, ?2 = lower and ?3 = upper. The bounds bracket every text that begins with the
// folder followed by '/' in byte order, so the selection is exact and can use the path index.
struct FolderSubtree {
    std::string folder;
    std::string lower;  // the folder with one trailing '/'
    std::string upper;  // lower with its final '/' turned into '0', the next byte
};
FolderSubtree folder_subtree(std::string_view folder);
inline constexpr const char* kFolderSubtreeCondition = "(path = ?1 OR (path >= ?2 AND path < ?3))";

// True when the path is the folder or lies below it; a folder ending in '/' is its own prefix.
bool is_path_under_folder(std::string_view path, std::string_view folder);

// True when the song lies directly in the folder (trailing '/' of the folder ignored).
bool is_direct_child_of_folder(std::string_view folder, std::string_view path);

// The last ordinary component of the path ('.' components and trailing '/' skipped); none
// when the path is empty, a root, or ends in "..".
std::optional<std::string> path_last_component(std::string_view path);

// A name that stays inside its folder: not empty, not "." or "..", no '/' and no NUL.
bool is_plain_file_name(std::string_view name);

// The last component, or the whole text when there is none.
std::string path_file_name_string(std::string_view path);
// The same, as a part of `path`.
std::string_view path_file_name_view(std::string_view path);

// Whole Unix seconds of the file's creation (statx birth time, following links); the
// modification time when the birth time is missing, 0 or before the epoch. None when the
// metadata cannot be read or both lie before the epoch.
std::optional<std::int64_t> file_creation_seconds(const std::string& path);

}  // namespace tavro
