/*
 * Turns a typed name into one new folder below an existing parent. The name is trimmed and reduced
 * to a single plain part before the disk is looked at, so a refused name never reaches a system
 * call.
 */
#include "music/files/create_folder.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/errors.h"
#include "base/os_error.h"
#include "base/paths.h"
#include "music/files/path_join.h"
#include "support/icu/unicode_text.h"

namespace tavro {

namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::optional<std::string> plain_folder_name(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    if (is_separator(name.front())) return std::nullopt;  // a root
    if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') return std::nullopt;
    std::optional<std::string> found;
    size_t pos = 0;
    bool first = true;
    // The bound includes name.size() so that a trailing separator yields one last empty part. "x/"
    // gives "x" and then "", which is skipped, while "a/b" is refused at its second plain part.
    while (pos <= name.size()) {
        size_t end = pos;
        while (end < name.size() && !is_separator(name[end])) ++end;
        std::string_view part = name.substr(pos, end - pos);
        if (part == "..") return std::nullopt;
        if (part == "." && first) return std::nullopt;
        if (!part.empty() && part != ".") {
            if (found) return std::nullopt;
            found = std::string(part);
        }
        first = false;
        pos = end + 1;
    }
    return found;
}

std::string create_folder(const std::string& parent_path, const std::string& folder_name) {
    const std::string trimmed = trim_unicode_whitespace(folder_name);
    if (trimmed.empty()) throw CommandError("Folder name cannot be empty");
    auto name = plain_folder_name(trimmed);
    if (!name) throw CommandError("Folder name contains invalid path characters");
    struct stat st {};
    // stat follows links, so a link to a folder is accepted as the parent.
    if (::stat(parent_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        throw CommandError("Parent folder does not exist");
    }
    const std::string target = join_path(parent_path, *name);
    // lstat also sees a dangling link under that name. If something appears after this check,
    // mkdir still fails and its error text is thrown.
    if (::lstat(target.c_str(), &st) == 0) throw CommandError("Folder already exists");
    if (::mkdir(target.c_str(), 0777) != 0) throw CommandError(os_error_text(errno));
    return normalize_path(target);
}

}  // namespace tavro
