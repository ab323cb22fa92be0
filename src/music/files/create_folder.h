#pragma once
// Creating one folder inside another, by a name the user typed.
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

// The one folder name in `name`, or none. Both '/' and '\' separate parts, as in the names
// the front end accepts on every system: a drive ("C:"), a leading separator, a first part "."
// and any ".." refuse; empty parts and later "." parts count for nothing, so "x/" and "x\"
// give x; exactly one plain part must remain. A NUL refuses.
std::optional<std::string> plain_folder_name(std::string_view name);

// Checks in order, stopping at the first failure ("Folder name cannot be empty", "Folder name
// contains invalid path characters", "Parent folder does not exist", "Folder already exists"),
// then creates the one folder parent/name. Answers its normal form; throws CommandError with
// those texts or the OS error text.
std::string create_folder(const std::string& parent_path, const std::string& folder_name);

}  // namespace tavro
