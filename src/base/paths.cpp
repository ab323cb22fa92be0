/*
 * Turns path text into the forms that lookups and comparisons need. Two functions ask the file
 * system, one for the canonical form and one for a file's time; the others work on the text alone
 * and touch no disk. Those text helpers compare bytes, so two spellings of one folder match only
 * after normalize_path has made them equal.
 */
#include "base/paths.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace tavro {

std::string normalize_path(std::string_view path) {
    if (path.empty()) return std::string();
    std::string given(path);
    // realpath takes a C string and would stop at the NUL, resolving a shorter, different path.
    if (given.find('\0') != std::string::npos) return given;
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(given.c_str(), nullptr),
                                                         &std::free);
    // Any realpath failure ends here, a folder without search permission as well as a missing
    // file.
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
    // '0' is the byte after '/', so "/a/b" gives the bounds "/a/b/" and "/a/b0": "/a/b/c" lies
    // between them, while "/a/b-c" sorts below and "/a/bc" above.
    s.upper.back() = '0';
    return s;
}

bool is_path_under_folder(std::string_view path, std::string_view folder) {
    if (path == folder) return true;
    if (!folder.empty() && folder.back() == '/') return path.starts_with(folder);
    // The size test comes first so that the index is in range; the '/' test keeps "/a/bc" out of
    // "/a/b".
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

bool is_direct_child_of_folder(std::string_view folder, std::string_view path) {
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return false;
    // The root "/" has been stripped to empty text, which equals the part before the slash in
    // "/c".
    return path.substr(0, slash) == folder;
}

namespace {

// The last component that is neither empty nor "."; empty when there is none or it is "..".
std::string_view last_component_view(std::string_view path) {
    std::string_view last;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string_view::npos) next = path.size();
        auto part = path.substr(pos, next - pos);
        if (!part.empty() && part != ".") last = part;
        pos = next + 1;
    }
    // Only a final ".." gives none: "a/../b" still yields "b".
    return last == ".." ? std::string_view() : last;
}

}  // namespace

std::optional<std::string> path_last_component(std::string_view path) {
    auto last = last_component_view(path);
    if (last.empty()) return std::nullopt;
    return std::string(last);
}

bool is_plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string path_file_name_string(std::string_view path) {
    return std::string(path_file_name_view(path));
}

std::string_view path_file_name_view(std::string_view path) {
    auto last = last_component_view(path);
    return last.empty() ? path : last;
}

std::optional<std::int64_t> file_creation_seconds(const std::string& path) {
    struct statx stx {};
    if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BTIME | STATX_MTIME, &stx) !=
        0) {
        return std::nullopt;
    }
    // Many Linux file systems report no birth time, or 0 for files made before they kept one.
    if ((stx.stx_mask & STATX_BTIME) && stx.stx_btime.tv_sec > 0) return stx.stx_btime.tv_sec;
    // Here 0 counts as a real time, unlike for the birth time.
    if ((stx.stx_mask & STATX_MTIME) && stx.stx_mtime.tv_sec >= 0) return stx.stx_mtime.tv_sec;
    return std::nullopt;
}

}  // namespace tavro
