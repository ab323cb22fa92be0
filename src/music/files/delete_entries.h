#pragma once
// Deleting a song file or a whole folder on disk; the database is left as it is.
#include <string>

namespace tavro {

// Deletes the folder with everything below it. Links inside are removed, never followed; a
// link given as `path` is removed itself. A path that is no folder fails ("Not a directory").
// Stops at the first failure, which throws CommandError with the OS error text.
void delete_folder(const std::string& path);

// Deletes the one file (its mode bits do not matter on Linux). Throws CommandError with the OS
// error text.
void delete_music_file(const std::string& path);

}  // namespace tavro
