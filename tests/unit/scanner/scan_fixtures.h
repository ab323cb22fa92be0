/*
 * Gives each test its own directory on disk, a database inside it and ready-made song records. A
 * test creates the TempFolder first and passes it to open_db; since locals are destroyed in
 * reverse order, the database pointer is then released before the directory is deleted.
 */
#pragma once
// Shared pieces of the scanner tests: a temporary folder, a fresh library.db and songs.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "database/database.h"
#include "music/scanner/song_record.h"
#include "music/utils.h"

namespace tavro::scan_test {

class TempFolder {
  public:
    TempFolder() {
        // mkdtemp replaces the six X characters in place with a unique suffix, so it needs a
        // writable string, and the final path is known only after the call.
        std::string tmpl = (std::filesystem::temp_directory_path() / "tavro-scan-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
        path_ = normalize_path(tmpl);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }
    // rel may name subfolders, which are created as needed. An existing file is overwritten, and
    // the full path is returned.
    std::string file(const std::string& rel, const std::string& content = "x") const {
        std::filesystem::path p = std::filesystem::path(path_) / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }

  private:
    std::string path_;
};

inline std::shared_ptr<DbState> open_db(const TempFolder& dir) {
    std::filesystem::create_directories(dir.path() + "/data");
    return init_database(dir.path() + "/data");
}

// A record with every field a rescan looks at filled in.
inline SongRecord complete_song(const std::string& path) {
    SongRecord s;
    s.path = path;
    // "/m/a.mp3" gives "a.mp3". Without a slash, rfind returns npos, and adding 1 wraps to 0, so
    // the whole path becomes the name.
    s.name = path.substr(path.rfind('/') + 1);
    s.title = "Title " + s.name;
    s.artist = "Artist";
    s.artist_names = {"Artist"};
    s.effective_artist_names = {"Artist"};
    s.album = "Album";
    s.album_artist = "Artist";
    s.album_key = "album::artist";
    s.duration = 3;
    s.format = "mp3";
    s.file_size = 1;
    return s;
}

}  // namespace tavro::scan_test
