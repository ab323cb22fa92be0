#pragma once
// Files that replace other files: written to a temporary sibling, then renamed over the target,
// so a reader sees the old file or the new one, never a part.
#include <filesystem>
#include <string_view>
#include <system_error>

namespace tavro {

// "<name>.<nanoseconds>.tmp" beside the target.
std::filesystem::path temp_sibling_path(const std::filesystem::path& target);

// Writes, flushes to disk and renames over the target. An existing target keeps its permission
// bits. On failure the target is as before and no temporary file remains.
std::error_code write_file_atomically(std::string_view bytes, const std::filesystem::path& target);

}  // namespace tavro
