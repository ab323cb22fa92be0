/*
 * Finds the application's data folder from the environment, creates it privately and locks it for
 * one instance. The lock file is opened inside the folder and its parent is not created there, so
 * ensure_data_folder has to succeed before try_acquire.
 */
#include "platform/data_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/errors.h"
#include "base/os_error.h"

namespace tavro {

namespace fs = std::filesystem;

std::filesystem::path app_data_dir(const std::string& identifier) {
    auto usable = [](const char* v) { return v && *v && v[0] == '/'; };
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (usable(xdg)) return std::filesystem::path(xdg) / identifier;
    const char* home = std::getenv("HOME");
    if (usable(home)) return std::filesystem::path(home) / ".local" / "share" / identifier;
    throw CommandError("unknown path");
}

void ensure_data_folder(const fs::path& dir) {
    auto fail = [&](int err) {
        throw CommandError("cannot create the data folder " + dir.string() + ": " +
                           os_error_text(err));
    };
    fs::path built;
    // Builds the path one component at a time, so parents exist before their children. EEXIST is
    // accepted for each, but a plain file raises it too, hence the directory check afterwards.
    for (const auto& part : dir) {
        built /= part;
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) fail(errno);
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) fail(errno);
    if (!S_ISDIR(st.st_mode)) fail(ENOTDIR);
    // Mode 0755 leaves 055 under this mask and is narrowed; a folder owned by another user keeps
    // its mode.
    if (st.st_uid == ::getuid() && (st.st_mode & 077) != 0) ::chmod(dir.c_str(), 0700);
}

std::unique_ptr<DataFolderLock> DataFolderLock::try_acquire(const fs::path& dir) {
    fs::path path = dir / "instance.lock";
    // O_CLOEXEC matters for the lock: a program started from here would otherwise inherit the
    // descriptor and could keep the folder locked after this process ends.
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        throw CommandError("cannot open the lock file " + path.string() + ": " +
                           os_error_text(errno));
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return nullptr;
        throw CommandError("cannot lock " + path.string() + ": " + os_error_text(errno));
    }
    return std::unique_ptr<DataFolderLock>(new DataFolderLock(std::move(fd)));
}

}  // namespace tavro
