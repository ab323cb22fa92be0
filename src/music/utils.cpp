#include "music/utils.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <unordered_set>

namespace tavro {

std::string normalize_path(std::string_view path) {
    if (path.empty()) return std::string();
    std::string given(path);
    if (given.find('\0') != std::string::npos) return given;
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(given.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return given;
    return std::string(resolved.get());
}

std::string escape_like_pattern(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '^' || c == '%' || c == '_') out.push_back('^');
        out.push_back(c);
    }
    return out;
}

FolderSubtree folder_subtree(std::string_view folder) {
    FolderSubtree s;
    s.folder = std::string(folder);
    s.lower = s.folder;
    if (s.lower.empty() || s.lower.back() != '/') s.lower.push_back('/');
    s.upper = s.lower;
    s.upper.back() = '0';
    return s;
}

bool is_path_under_folder(std::string_view path, std::string_view folder) {
    if (path == folder) return true;
    if (!folder.empty() && folder.back() == '/') return path.starts_with(folder);
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

bool is_direct_child_of_folder(std::string_view folder, std::string_view path) {
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return false;
    return path.substr(0, slash) == folder;
}

bool is_supported_audio_extension(std::string_view ext) {
    static constexpr std::string_view kExtensions[] = {"aac", "aif", "aiff", "flac", "m4a", "m4b",
                                                       "mp3", "mp4", "oga",  "ogg",  "wav"};
    for (auto e : kExtensions) {
        if (e == ext) return true;
    }
    return false;
}

std::optional<std::string> path_last_component(std::string_view path) {
    std::string_view last;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string_view::npos) next = path.size();
        auto part = path.substr(pos, next - pos);
        if (!part.empty() && part != ".") last = part;
        pos = next + 1;
    }
    if (last.empty() || last == "..") return std::nullopt;
    return std::string(last);
}

std::string path_file_name_string(std::string_view path) {
    auto name = path_last_component(path);
    return name ? std::move(*name) : std::string(path);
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

std::optional<std::int64_t> file_creation_seconds(const std::string& path) {
    struct statx stx {};
    if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BTIME | STATX_MTIME, &stx) !=
        0) {
        return std::nullopt;
    }
    // Many Linux file systems report no birth time, or 0 for files made before they kept one.
    if ((stx.stx_mask & STATX_BTIME) && stx.stx_btime.tv_sec > 0) return stx.stx_btime.tv_sec;
    if ((stx.stx_mask & STATX_MTIME) && stx.stx_mtime.tv_sec >= 0) return stx.stx_mtime.tv_sec;
    return std::nullopt;
}

}  // namespace tavro
