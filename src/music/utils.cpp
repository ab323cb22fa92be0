#include "music/utils.h"

#include <unordered_set>

namespace tavro {

bool is_supported_audio_extension(std::string_view ext) {
    static constexpr std::string_view kExtensions[] = {"aac", "aif", "aiff", "flac", "m4a", "m4b",
                                                       "mp3", "mp4", "oga",  "ogg",  "wav"};
    for (auto e : kExtensions) {
        if (e == ext) return true;
    }
    return false;
}

std::vector<std::string> retain_paths_outside_roots(std::vector<std::string> candidates,
                                                    const std::vector<std::string>& roots) {
    // A root covers a path when it equals the path, or equals a prefix of the path that ends
    // just before (or, for a root ending in '/', just after) one of the path's separators.
    std::unordered_set<std::string_view> root_set(roots.begin(), roots.end());
    auto covered = [&](std::string_view p) {
        if (root_set.count(p)) return true;
        for (size_t i = p.find('/'); i != std::string_view::npos; i = p.find('/', i + 1)) {
            if (root_set.count(p.substr(0, i)) || root_set.count(p.substr(0, i + 1))) return true;
        }
        return false;
    };
    std::vector<std::string> out;
    for (auto& c : candidates) {
        if (!covered(c)) out.push_back(std::move(c));
    }
    return out;
}

}  // namespace tavro
