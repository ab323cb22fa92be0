#pragma once
// The recursive walk that collects a folder's audio files.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

struct ScanCandidate {
    std::optional<std::uint64_t> mtime;  // whole seconds; absent before the epoch
    std::string path;
    std::string normalized_path;
    std::string extension;  // lower-cased
    std::size_t index = 0;
    std::uint64_t size = 0;
};

// Pre-order, in the order the OS lists entries, no depth limit, errors skipped. The root is
// followed when it is a link (a file root is the only candidate); links below are not
// descended. Size and time come from a link's target; a link whose target lies outside
// `root`, or whose target is another candidate, is skipped (each file gives one candidate). Names
// that are not valid UTF-8 are skipped. `root` is in normal form. `on_candidate` is called with the
// running count after each accepted file.
std::vector<ScanCandidate> collect_candidates(const std::string& root,
                                              const std::function<void(std::size_t)>& on_candidate);

}  // namespace tavro
