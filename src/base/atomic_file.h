#pragma once
// Files that replace other files: written to a temporary sibling, then renamed over the target,
// so a reader sees the old file or the new one, never a part.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace tavro {

// "<name>.<nanoseconds>.tmp" beside the target (the cover cache's own files).
std::filesystem::path temp_sibling_path(const std::filesystem::path& target);

// The file that a write to `target` replaces: symbolic links are followed (a relative one from
// its own folder), so that the link stays a link. A missing last file is where it will be made.
// ELOOP after 40 links.
std::error_code resolve_written_file(const std::filesystem::path& target,
                                     std::filesystem::path& file);

// True for the errors of making a new file in a folder that allows none: no write permission
// on the folder, or a read-only file system.
bool is_folder_closed_error(const std::error_code& ec);

// The new version of a user's file while it is written: ".<name>.tavro-<16 hex digits>.tmp" in
// the replaced file's folder (the name shortened to fit), held under an exclusive flock for as
// long as this object lives. A later writer of the same file removes the siblings of that
// pattern that nobody holds (left by a writer that was killed).
class FileReplacement {
  public:
    // Follows the links of `target`, removes stale siblings and creates the temporary file
    // (mode 0600). On failure `ec` is set and the object holds nothing.
    static FileReplacement begin(const std::filesystem::path& target, std::error_code& ec);

    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&&) = delete;
    FileReplacement(const FileReplacement&) = delete;
    ~FileReplacement();  // removes the temporary file unless it was committed

    int fd() const { return fd_; }
    const std::filesystem::path& file() const { return file_; }  // links followed
    const std::filesystem::path& temp_path() const { return temp_; }

    // Gives the temporary file the permission bits of `like` (0644 when none) and its owner
    // and group where the system permits, flushes it to disk, closes it, renames it over the
    // file and flushes the folder. `ready`, when given, is asked last before the rename; its
    // error stops the commit. On failure the file is as before and the temporary is gone
    // (except after a failed flush of the folder, which follows the rename).
    std::error_code commit(const struct stat* like,
                           const std::function<std::error_code()>& ready = {});

  private:
    FileReplacement() = default;
    void discard();

    std::filesystem::path file_;
    std::filesystem::path temp_;
    int fd_ = -1;
    int lock_fd_ = -1;  // a second descriptor that keeps the flock until the rename is done
};

// Removes the temporary siblings of `file` (links already followed) that no writer holds.
void remove_stale_replacements(const std::filesystem::path& file);

enum class InPlaceFallback {
    No,
    // An existing writable file in a folder that allows no new files is overwritten in place
    // (written from its start, cut to the new length, flushed): not atomic, the one exception.
    WhenFolderIsClosed,
};

// Writes the bytes through a FileReplacement. An existing file keeps its permission bits,
// owner and group. On failure the target is as before and no temporary file remains.
std::error_code write_file_atomically(std::string_view bytes, const std::filesystem::path& target,
                                      InPlaceFallback fallback = InPlaceFallback::No);

}  // namespace tavro
