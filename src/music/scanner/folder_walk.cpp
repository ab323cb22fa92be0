#include "music/scanner/folder_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <unordered_set>

#include "base/regular_file.h"
#include "base/utf8.h"
#include "music/utils.h"
#include "support/icu/unicode_text.h"

namespace tavro {

namespace {

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

std::string lower_extension(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return ascii_lower(name.substr(dot + 1));
}

struct Entry {
    std::string name;
    unsigned char type = DT_UNKNOWN;  // d_type
    // For an audio file name: the target's status, read while the directory was open.
    std::optional<struct stat> status;
};

struct Listing {
    std::string dir;
    std::vector<Entry> entries;
    std::size_t next = 0;
};

bool audio_name(std::string_view name) {
    std::string ext = lower_extension(name);
    return !ext.empty() && is_supported_audio_extension(ext);
}

// Reads a whole directory at once, so that only one handle is open however deep the tree.
// Audio files are looked up relative to the open directory, which spares resolving each
// full path again.
bool read_listing(const std::string& dir, Listing& out) {
    std::unique_ptr<DIR, DirCloser> d(opendir(dir.c_str()));
    if (!d) return false;
    out.dir = dir;
    const int fd = dirfd(d.get());
    while (dirent* e = readdir(d.get())) {
        std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        Entry entry{std::string(name), e->d_type, std::nullopt};
        if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN && audio_name(name)) {
            struct stat st {};
            if (fstatat(fd, e->d_name, &st, 0) == 0) entry.status = st;
        }
        out.entries.push_back(std::move(entry));
    }
    return true;
}

struct Collector {
    const std::string& root;
    const std::function<void(std::size_t)>& on_candidate;
    std::vector<ScanCandidate> out;
    std::vector<std::size_t> links;  // the places in `out` of the candidates reached by a link

    // `is_link` says whether the entry itself is a symbolic link; `status` is the target's,
    // when it was already read.
    void consider(std::string path, std::string_view name, bool is_link,
                  const std::optional<struct stat>& status) {
        std::string ext = lower_extension(name);
        if (ext.empty() || !is_supported_audio_extension(ext)) return;
        struct stat st {};
        if (status) {
            st = *status;
        } else if (stat(path.c_str(), &st) != 0) {
            return;
        }
        if (!S_ISREG(st.st_mode)) return;
        ScanCandidate c;
        if (is_link) {
            c.normalized_path = normalize_path(path);
            if (!is_path_under_folder(c.normalized_path, root)) return;
            links.push_back(out.size());
        } else {
            // Directories below the root are entered only when they are real directories, so
            // the joined path is already canonical.
            c.normalized_path = path;
        }
        c.path = std::move(path);
        if (st.st_mtim.tv_sec >= 0) c.mtime = static_cast<std::uint64_t>(st.st_mtim.tv_sec);
        c.size = static_cast<std::uint64_t>(st.st_size);
        c.extension = std::move(ext);
        c.index = out.size();
        out.push_back(std::move(c));
        if (on_candidate) on_candidate(out.size());
    }

    // A link to a file that the walk also reaches, or that an earlier link names, would make
    // one file two songs: the file is kept once, where it was walked itself if it was.
    void drop_repeated_links() {
        if (links.empty()) return;
        std::unordered_set<std::string_view> targets;
        for (std::size_t at : links) targets.insert(out[at].normalized_path);
        std::vector<char> is_link(out.size(), 0);
        for (std::size_t at : links) is_link[at] = 1;
        std::unordered_set<std::string_view> taken;
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (!is_link[i] && targets.count(out[i].normalized_path)) {
                taken.insert(out[i].normalized_path);
            }
        }
        std::vector<char> drop(out.size(), 0);
        for (std::size_t at : links) {
            if (!taken.insert(out[at].normalized_path).second) drop[at] = 1;
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (drop[i]) continue;
            if (kept != i) out[kept] = std::move(out[i]);
            out[kept].index = kept;
            ++kept;
        }
        out.resize(kept);
    }
};

}  // namespace

std::vector<ScanCandidate> collect_candidates(
    const std::string& root, const std::function<void(std::size_t)>& on_candidate) {
    Collector col{root, on_candidate, {}};
    // The system would read the path only up to a NUL: such a root names nothing.
    if (has_nul_byte(root)) return {};
    struct stat st {};
    if (stat(root.c_str(), &st) != 0) return {};
    if (!S_ISDIR(st.st_mode)) {
        col.consider(root, path_file_name_string(root), false, st);
        return std::move(col.out);
    }
    std::vector<Listing> stack;
    stack.emplace_back();
    if (!read_listing(root, stack.back())) return {};
    while (!stack.empty()) {
        Listing& top = stack.back();
        if (top.next == top.entries.size()) {
            stack.pop_back();
            continue;
        }
        Entry& entry = top.entries[top.next++];
        const std::string& name = entry.name;
        unsigned char type = entry.type;
        if (!is_valid_utf8(name)) continue;
        std::string path = top.dir == "/" ? "/" + name : top.dir + "/" + name;
        if (type == DT_UNKNOWN) {
            struct stat ls {};
            if (lstat(path.c_str(), &ls) != 0) continue;
            type = S_ISDIR(ls.st_mode) ? DT_DIR : S_ISLNK(ls.st_mode) ? DT_LNK : DT_REG;
        }
        if (type == DT_DIR) {
            Listing sub;
            if (read_listing(path, sub)) stack.push_back(std::move(sub));
            continue;
        }
        col.consider(std::move(path), name, type == DT_LNK, entry.status);
    }
    col.drop_repeated_links();
    return std::move(col.out);
}

}  // namespace tavro
