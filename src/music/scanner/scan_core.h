#pragma once
// One folder brought in line with the disk: load under the lock, walk and parse without it,
// write under it again.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/database.h"
#include "music/scanner/diff.h"
#include "music/scanner/song_record.h"

namespace tavro {

class App;

inline constexpr const char* kDeletionGuardText = "文件夹可能已断开连接或路径错误，未执行删除操作";

// Without `app` nothing is sent. Throws CommandError with the failure's text.
std::vector<SongRecord> sync_folder_songs(App* app, std::string_view folder, DbState& db,
                                          std::uint64_t folder_index, std::uint64_t folder_total);

// As above with a given reporter and services (tests).
std::vector<SongRecord> sync_folder_songs_with(ScanReporter* reporter, const std::string& folder,
                                               DbState& db, const DiffServices& services);

// The status line, or nothing when no list changed.
std::string scan_status_line(std::size_t added, std::size_t updated, std::size_t deleted);

}  // namespace tavro
