#pragma once
// Clearing the cover folder and the start-up prune pass.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

class App;

inline constexpr std::uint64_t COVER_CACHE_LIMIT = 4294967296ull;

struct CoverCacheFile {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::int64_t accessed_ns = 0;
};

// Deletes the files at the top level of the cover folder; the first failure's text, or none.
std::optional<std::string> clear_cover_cache_dir(const std::filesystem::path& dir);

// The entries of the folder, oldest access first (stable: ties keep listing order).
std::vector<CoverCacheFile> list_cover_cache(const std::filesystem::path& dir);

// Deletes oldest-accessed entries while the total exceeds the limit; prints its two lines.
void prune_cover_cache(const std::filesystem::path& dir, std::uint64_t limit);

// Starts the one prune pass on a detached thread.
void start_cover_cache_pruner(App& app);

}  // namespace tavro
