#pragma once
// Carrying out renames: each file gets its new name in its own folder, and the library's
// stored paths (songs and listening history) follow, so the songs keep their ids.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "database/database.h"
#include "host/command_records.h"

namespace tavro {

// Receives one failure line ("Failed to rename \"<from>\" to \"<to>\"\n").
using RenameFailureSink = std::function<void(std::string_view line)>;

// Takes the operations in order, each written into the move journal before its rename, the
// rows carried a group at a time (MoveGroup). An operation whose path has no parent folder is
// passed over silently. One whose source is not a regular file, whose new name is not a plain
// file name or is one the preview skips (empty or hidden, over 255 bytes), whose rename fails
// (another file is never replaced, so of two operations onto one name the second fails), or
// whose stored paths cannot be updated (the file is then renamed back) fails: it sends its line
// and is not counted. Answers how many files were renamed.
std::uint32_t apply_rename(DbState& db, const std::vector<RenameOperation>& operations,
                           const RenameFailureSink& report_failure);

}  // namespace tavro
