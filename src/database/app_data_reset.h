#pragma once
// Resetting the program to its first state: the library tables and the cover cache. The
// statistics tables and the music files are left alone.
#include <filesystem>

#include "support/sqlite/sqlite.h"

namespace tavro {

// Empties play_history, song_artists, artists, songs, library_folders and sidebar_folders in
// one transaction, then checkpoints the log and compacts the file.
void clear_library_tables(sql::Connection& conn);

// Deletes <data folder>/covers with everything in it; a missing folder is no error.
void remove_covers_folder(const std::filesystem::path& data_dir);

}  // namespace tavro
