#include "music/files/no_replace_move.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "base/paths.h"

namespace tavro {

namespace {

std::error_code errno_code(int err) {
    return err ? std::error_code(err, std::generic_category()) : std::error_code();
}

// Where renameat2 cannot promise no replacement, link() can: it refuses an existing target.
// Folders cannot be linked, so they are refused.
int link_then_unlink(const std::string& from, const std::string& to) {
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EINVAL;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (::unlink(from.c_str()) != 0) {
        int err = errno;
        ::unlink(to.c_str());
        return err;
    }
    return 0;
}

// One rename that never replaces; errno-style result.
int rename_entry(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    // EINVAL also answers a folder moved into itself; the fallback refuses that as well.
    if (err == EINVAL || err == ENOSYS) return link_then_unlink(from, to);
    return err;
}

// A name change of one entry onto a spelling that already finds it: the kernel would do
// nothing for a plain rename, so the entry goes through a temporary name.
int rename_onto_itself(const std::string& from, const std::string& to, const std::string& temp) {
    if (path_last_component(from) == path_last_component(to)) return 0;
    if (int err = rename_entry(from, temp)) return err;
    if (int err = rename_entry(temp, to)) {
        rename_entry(temp, from);
        return err;
    }
    return 0;
}

int write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

int copy_bytes(int in, int out) {
    std::vector<char> buffer(1 << 20);
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        if (int err = write_all(out, buffer.data(), static_cast<size_t>(n))) return err;
    }
}

// Copies a regular file into `temp`, renames that to `to` (never replacing), then removes the
// source; each step is on disk before the next. On failure the source is whole and neither
// the temporary file nor `to` remains.
int copy_then_unlink(const std::string& from, const std::string& to, const std::string& temp) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in < 0) return errno;
    struct stat st {};
    int err = ::fstat(in, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EXDEV;
    if (err) {
        ::close(in);
        return err;
    }
    int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        err = errno;
        ::close(in);
        return err;
    }
    err = copy_bytes(in, out);
    ::close(in);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (!err && ::fchmod(out, st.st_mode & 07777) != 0) err = errno;
    if (!err && ::futimens(out, times) != 0) err = errno;
    if (!err && ::fsync(out) != 0) err = errno;
    if (::close(out) != 0 && !err) err = errno;
    if (!err) err = rename_entry(temp, to);
    if (err) {
        ::unlink(temp.c_str());  // ours: it was created above with O_EXCL
        return err;
    }
    sync_parent_folder(to);
    if (::unlink(from.c_str()) != 0) {
        err = errno;
        ::unlink(to.c_str());  // ours: renamed into a free name above
        sync_parent_folder(to);
        return err;
    }
    sync_parent_folder(from);
    return 0;
}

}  // namespace

bool names_source_itself(const std::string& from, const std::string& to) {
    struct stat a {
    }, b{};
    if (::lstat(from.c_str(), &a) != 0 || ::lstat(to.c_str(), &b) != 0) return false;
    if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) return false;
    // Hard links are one file under several names; moving one name onto another is refused.
    return S_ISDIR(a.st_mode) || a.st_nlink == 1 || normalize_path(from) == normalize_path(to);
}

void sync_parent_folder(const std::string& path) {
    auto parent = std::filesystem::path(path).parent_path();
    if (parent.empty()) parent = ".";
    int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::error_code rename_no_replace(const std::string& from, const std::string& to,
                                  const std::string& temp) {
    int err = rename_entry(from, to);
    if (err == EEXIST && names_source_itself(from, to)) err = rename_onto_itself(from, to, temp);
    return errno_code(err);
}

std::error_code move_no_replace(const std::string& from, const std::string& to,
                                const std::string& temp) {
    auto ec = rename_no_replace(from, to, temp);
    if (ec.value() != EXDEV) return ec;
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return errno_code(errno);
    if (!S_ISREG(st.st_mode)) return ec;
    return errno_code(copy_then_unlink(from, to, temp));
}

}  // namespace tavro
