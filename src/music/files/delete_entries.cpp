/*
 * Deletes a song file or a whole folder tree. The tree is emptied depth first through open folder
 * descriptors, so each entry is named relative to its open parent and links are unlinked, not
 * entered. Inner helpers return errno values, and the public functions turn them into
 * CommandError.
 */
#include "music/files/delete_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "base/errors.h"
#include "base/os_error.h"

namespace tavro {

namespace {

// Closing the DIR also closes the descriptor that fdopendir took over.
struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// Opens `name` below `parent_fd` as a folder, refusing a link in its place.
int open_folder_at(int parent_fd, const char* name) {
    return ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Empties the open folder `fd` (taken over). Errno-style result.
int empty_folder(int fd) {
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
        // On failure the descriptor is still ours to close, and errno is saved first because close
        // may change it.
        int err = errno;
        ::close(fd);
        return err;
    }
    for (;;) {
        // readdir returns null both at the end and on error; only errno tells them apart, so it is
        // cleared before each call.
        errno = 0;
        dirent* entry = ::readdir(dir.get());
        if (!entry) return errno;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        int child = open_folder_at(::dirfd(dir.get()), name);
        if (child < 0) {
            // Not a folder (or a link to one): the entry itself goes.
            if (errno != ENOTDIR && errno != ELOOP) return errno;
            if (::unlinkat(::dirfd(dir.get()), name, 0) != 0) return errno;
            continue;
        }
        // The child must be empty before AT_REMOVEDIR can succeed. The call takes over its
        // descriptor, and each nested level keeps one open.
        if (int err = empty_folder(child)) return err;
        if (::unlinkat(::dirfd(dir.get()), name, AT_REMOVEDIR) != 0) return errno;
    }
}

}  // namespace

void delete_folder(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) throw CommandError(os_error_text(errno));
    if (S_ISLNK(st.st_mode)) {
        if (::unlink(path.c_str()) != 0) throw CommandError(os_error_text(errno));
        return;
    }
    int fd = open_folder_at(AT_FDCWD, path.c_str());
    if (fd < 0) throw CommandError(os_error_text(errno));
    if (int err = empty_folder(fd)) throw CommandError(os_error_text(err));
    if (::rmdir(path.c_str()) != 0) throw CommandError(os_error_text(errno));
}

void delete_music_file(const std::string& path) {
    if (::unlink(path.c_str()) != 0) throw CommandError(os_error_text(errno));
}

}  // namespace tavro
