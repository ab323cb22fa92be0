/*
 * Writes a new version of a file beside the old one and swaps it in with a rename. begin resolves
 * links, clears abandoned siblings and creates a locked temporary; the caller writes through fd(),
 * and commit sets owner and mode, flushes and renames. The lock tells a live writer's file from an
 * abandoned one, so clean-up and creation both check that a name still belongs to the descriptor
 * they hold. An object dropped without a commit removes its temporary. write_file_atomically runs
 * the whole sequence and can fall back to overwriting in place.
 */
#include "base/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <utility>

namespace tavro {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTempMark = ".tavro-";
constexpr std::string_view kTempEnd = ".tmp";
constexpr std::size_t kTempRandomDigits = 16;
constexpr std::size_t kNameMax = 255;
constexpr int kMaxLinks = 40;
// Where the file system has no flock, a sibling counts as stale only after this long.
constexpr std::time_t kUnlockableStaleSeconds = 15 * 60;

std::error_code os_error(int err) {
    return std::error_code(err, std::generic_category());
}

// ".<name>.tavro-": the name cut (at a UTF-8 character start) so that the whole temporary
// name stays within NAME_MAX.
std::string temp_prefix(const fs::path& file) {
    // The room left for the name is 255 - 1 - 7 - 16 - 4 = 227 bytes. clean-up builds the same
    // prefix from the same file name, so both must shorten it in the same way.
    std::string name = file.filename().string();
    const std::size_t room = kNameMax - 1 - kTempMark.size() - kTempRandomDigits - kTempEnd.size();
    if (name.size() > room) {
        // name[cut] is the first byte dropped. If a three-byte character fills bytes 226 to 228,
        // byte 227 is a continuation, so the cut moves back to 226 and the whole character goes.
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return "." + name + std::string(kTempMark);
}

std::string random_digits() {
    unsigned char bytes[kTempRandomDigits / 2];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy source: the clock and a counter still keep names apart in this process.
        static std::atomic<std::uint64_t> counter{0};
        std::uint64_t v = static_cast<std::uint64_t>(
                              std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          (counter++ << 48) ^ static_cast<std::uint64_t>(::getpid());
        for (auto& b : bytes) b = static_cast<unsigned char>(v), v >>= 8;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// The exact length is checked first, so the prefix, the 16 digits and the ending cannot overlap
// and the substr below stays in range. Only lowercase hex matches, as random_digits writes it.
bool is_temp_name_of(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + kTempRandomDigits + kTempEnd.size()) return false;
    if (!name.starts_with(prefix) || !name.ends_with(kTempEnd)) return false;
    for (char c : name.substr(prefix.size(), kTempRandomDigits)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// A bare name such as "a.txt" has an empty parent, which opendir and open would refuse, so it
// becomes the current folder.
fs::path folder_of(const fs::path& file) {
    fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// Inode numbers are unique only within one device, so both must match.
bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when `path` still names the file open on `fd`.
bool names_descriptor(const fs::path& path, int fd) {
    struct stat by_name {
    }, by_fd{};
    return ::lstat(path.c_str(), &by_name) == 0 && ::fstat(fd, &by_fd) == 0 &&
           same_file(by_name, by_fd);
}

// pwrite may take only part of the bytes, so the loop goes on from what is done. A result of 0
// becomes EIO, since retrying it could loop forever.
std::error_code write_all(int fd, std::string_view bytes, off_t at) {
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        if (n == 0) return os_error(EIO);
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// The exception for a file in a folder that allows no new files: the file itself is written.
std::error_code write_in_place(std::string_view bytes, const fs::path& target,
                               std::error_code folder_error) {
    // Where this path cannot apply (links that do not resolve, a missing file, something other
    // than a regular file), the caller gets back the folder's error that led here.
    fs::path file;
    if (resolve_written_file(target, file)) return folder_error;
    // There is no O_CREAT, as only an existing file may be written. O_NONBLOCK keeps the open from
    // hanging on a FIFO before fstat can tell what it is.
    int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? folder_error : os_error(errno);
    struct stat st {};
    std::error_code ec;
    if (::fstat(fd, &st) != 0) {
        ec = os_error(errno);
    } else if (!S_ISREG(st.st_mode)) {
        ec = folder_error;
    } else {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // Written over the old bytes first and cut afterwards: blocks the file already holds
        // are reused, so a full disk fails only for the part that grows.
        ec = write_all(fd, bytes, 0);
        // With 100 old bytes and 60 new ones, the write covers bytes 0 to 59 and this drops 60 to
        // 99.
        if (!ec && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) ec = os_error(errno);
        if (!ec && ::fsync(fd) != 0) ec = os_error(errno);
    }
    if (::close(fd) != 0 && !ec) ec = os_error(errno);
    return ec;
}

}  // namespace

// Only builds the name; nothing is created or locked here. A clock before the epoch gives a stamp
// of 0.
fs::path temp_sibling_path(const fs::path& target) {
    auto d = std::chrono::system_clock::now().time_since_epoch();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    std::uint64_t stamp = ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
    return target.parent_path() /
           (target.filename().string() + "." + std::to_string(stamp) + ".tmp");
}

std::error_code resolve_written_file(const fs::path& target, fs::path& file) {
    fs::path p = target;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) {
            // ENOENT also ends a chain whose last link points at nothing: the file will be made at
            // that missing place.
            if (errno != ENOENT) return os_error(errno);
            file = p;
            return {};
        }
        if (!S_ISLNK(st.st_mode)) {
            file = p;
            return {};
        }
        // Forty links are followed; meeting a forty-first gives ELOOP.
        if (links == kMaxLinks) return os_error(ELOOP);
        // Some file systems report a link size of 0, so 255 stands in for it. The extra byte shows
        // truncation: a readlink that fills the whole buffer may have been cut short.
        std::string text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = ::readlink(p.c_str(), text.data(), text.size());
        if (n < 0) return os_error(errno);
        if (static_cast<std::size_t>(n) >= text.size()) return os_error(ENAMETOOLONG);
        text.resize(static_cast<std::size_t>(n));
        fs::path link(text);
        // A link at /m/a to ../b/c becomes /m/../b/c; the kernel resolves the "..".
        p = link.is_absolute() ? link : p.parent_path() / link;
    }
}

bool is_folder_closed_error(const std::error_code& ec) {
    // The values are compared as errno numbers, which os_error here puts in the generic category;
    // a code from another category gives false.
    if (ec.category() != std::generic_category()) return false;
    return ec.value() == EACCES || ec.value() == EPERM || ec.value() == EROFS;
}

// Best effort: a folder or entry that cannot be opened is skipped without an error.
void remove_stale_replacements(const fs::path& file) {
    const std::string prefix = temp_prefix(file);
    DIR* dir = ::opendir(folder_of(file).c_str());
    if (!dir) return;
    const int dfd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (!is_temp_name_of(name, prefix)) continue;
        int fd = ::openat(dfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            // Getting the lock proves that no writer holds the file. EWOULDBLOCK means a live
            // writer, whose file stays whatever its age; other errors mean that flock does not
            // work here, and age decides.
            bool stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (!stale && errno != EWOULDBLOCK) {
                stale = std::time(nullptr) - st.st_mtime > kUnlockableStaleSeconds;
            }
            // Held (or checked) by us now: only the file we hold is removed.
            struct stat by_name {};
            if (stale && ::fstatat(dfd, name, &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
                same_file(by_name, st)) {
                ::unlinkat(dfd, name, 0);
            }
        }
        ::close(fd);
    }
    ::closedir(dir);
}

// Tries up to eight random names. Only a name already taken or a race lost to a clean-up leads to
// another try; other errors return at once.
FileReplacement FileReplacement::begin(const fs::path& target, std::error_code& ec) {
    FileReplacement r;
    ec = resolve_written_file(target, r.file_);
    if (ec) return r;
    remove_stale_replacements(r.file_);
    const fs::path folder = folder_of(r.file_);
    const std::string prefix = temp_prefix(r.file_);
    for (int attempt = 0; attempt < 8; ++attempt) {
        fs::path temp = folder / (prefix + random_digits() + std::string(kTempEnd));
        int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            ec = os_error(errno);
            return r;
        }
        // A file system without flock leaves the file unlocked; stale siblings there are
        // known by their age.
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        // errno is read here, before the calls below can change it. EWOULDBLOCK on a file just
        // created means that a clean-up has locked it and is about to remove it.
        const bool held_elsewhere = !locked && errno == EWOULDBLOCK;
        // Another writer's clean-up may have taken the new name away before the lock.
        if (held_elsewhere || !names_descriptor(temp, fd)) {
            ::close(fd);
            continue;
        }
        // The duplicate shares the open file description and so the flock, which lasts until both
        // descriptors are closed. commit can then close fd_ and still hold the lock.
        r.lock_fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (r.lock_fd_ < 0) {
            // temp_ is not set yet, so the destructor would not remove the file; it is done here,
            // after errno has been saved.
            ec = os_error(errno);
            ::unlink(temp.c_str());
            ::close(fd);
            return r;
        }
        r.fd_ = fd;
        r.temp_ = std::move(temp);
        ec.clear();
        return r;
    }
    ec = os_error(EEXIST);
    return r;
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : file_(std::move(other.file_)),
      temp_(std::move(other.temp_)),
      fd_(std::exchange(other.fd_, -1)),
      lock_fd_(std::exchange(other.lock_fd_, -1)) {
    // A moved-from path has an unspecified value. Left set, it would make the old object's
    // destructor unlink the file that the new one owns.
    other.temp_.clear();
}

FileReplacement::~FileReplacement() {
    discard();
}

// Can be called again without effect. The name goes before the lock is released, so no clean-up
// meets it unlocked.
void FileReplacement::discard() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    if (fd_ >= 0) ::close(fd_);
    if (lock_fd_ >= 0) ::close(lock_fd_);
    fd_ = lock_fd_ = -1;
}

std::error_code FileReplacement::commit(const struct stat* like,
                                        const std::function<std::error_code()>& ready) {
    // Also refuses a second commit, as the first one leaves both fields empty.
    if (temp_.empty() || fd_ < 0) return os_error(EBADF);
    int err = 0;
    if (like) {
        // Owner first: a change of owner clears the set-user and set-group bits.
        if (::fchown(fd_, like->st_uid, like->st_gid) != 0) {
            (void)::fchown(fd_, static_cast<uid_t>(-1), like->st_gid);
        }
    }
    // The mask drops the file type: 0100644 becomes 0644. Set-user, set-group and sticky bits are
    // kept.
    const mode_t mode = like ? like->st_mode & 07777 : 0644;
    // A file system that keeps no modes (FAT) refuses the change; its files are alike anyway.
    if (::fchmod(fd_, mode) != 0 && errno != EPERM && errno != EOPNOTSUPP) err = errno;
    // The data must reach the disk before the rename, or a crash could leave the file's name on
    // incomplete contents.
    if (!err && ::fsync(fd_) != 0) err = errno;
    // Closed before the rename because some file systems report write errors only at close.
    if (::close(fd_) != 0 && !err) err = errno;
    fd_ = -1;
    if (!err && ready) {
        if (std::error_code stop = ready()) {
            discard();
            return stop;
        }
    }
    if (!err && ::rename(temp_.c_str(), file_.c_str()) != 0) err = errno;
    if (err) {
        discard();
        return os_error(err);
    }
    // The temporary name no longer exists, so the discard below must not unlink it; all that
    // remains for it is to release the lock.
    temp_.clear();
    // The rename reaches the disk with the folder.
    int dfd = ::open(folder_of(file_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened for reading skips the flush without an error. EINVAL comes
    // from file systems that cannot flush a folder.
    if (dfd >= 0) {
        if (::fsync(dfd) != 0 && errno != EINVAL && errno != EROFS) err = errno;
        ::close(dfd);
    }
    discard();
    return err ? os_error(err) : std::error_code();
}

std::error_code write_file_atomically(std::string_view bytes, const fs::path& target,
                                      InPlaceFallback fallback) {
    std::error_code ec;
    FileReplacement replacement = FileReplacement::begin(target, ec);
    if (ec) {
        // A read-only file system (EROFS) does not lead to the in-place write.
        const bool closed = ec.value() == EACCES || ec.value() == EPERM;
        if (closed && fallback == InPlaceFallback::WhenFolderIsClosed) {
            return write_in_place(bytes, target, ec);
        }
        return ec;
    }
    struct stat st {};
    const bool existed = ::stat(replacement.file().c_str(), &st) == 0;
    // Returning early lets the destructor remove the temporary, and the target is untouched.
    if (auto written = write_all(replacement.fd(), bytes, 0)) return written;
    return replacement.commit(existed ? &st : nullptr);
}

}  // namespace tavro
