/*
 * Copies a byte range between descriptors by the cheapest way that works. clone_or_copy_file tries
 * a clone and otherwise calls copy_file_bytes, which uses copy_file_range and hands whatever is
 * left to a buffered loop when the kernel refuses. Offsets are passed explicitly, so the
 * descriptors' own positions do not move in the byte copies.
 */
#include "base/file_copy.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace tavro {

namespace {

constexpr std::size_t kBufferBytes = 1 << 20;

std::error_code os_error(int err) {
    return std::error_code(err, std::generic_category());
}

// copy_file_range refuses these where the kernel or the file system cannot copy this pair.
bool copy_range_unsupported(int err) {
    // A descriptor that really is bad fails again in the buffered copy, which then reports the
    // error.
    return err == ENOSYS || err == EXDEV || err == EINVAL || err == EOPNOTSUPP || err == EBADF;
}

std::error_code copy_through_buffer(int from, off_t from_at, int to, off_t to_at, std::uint64_t n) {
    std::vector<char> buffer(n < kBufferBytes ? static_cast<std::size_t>(n) : kBufferBytes);
    while (n > 0) {
        const std::size_t want = n < buffer.size() ? static_cast<std::size_t>(n) : buffer.size();
        ssize_t got = ::pread(from, buffer.data(), want, from_at);
        if (got < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        // The source ended before n bytes were copied; going on would never finish.
        if (got == 0) return os_error(ENODATA);
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(got - done),
                                   to_at + done);
            if (put < 0) {
                if (errno == EINTR) continue;
                return os_error(errno);
            }
            if (put == 0) return os_error(EIO);
            done += put;
        }
        from_at += got;
        to_at += got;
        n -= static_cast<std::uint64_t>(got);
    }
    return {};
}

}  // namespace

std::error_code copy_file_bytes(int from, std::uint64_t from_at, int to, std::uint64_t to_at,
                                std::uint64_t n) {
    off_t in = static_cast<off_t>(from_at);
    off_t out = static_cast<off_t>(to_at);
    while (n > 0) {
        const std::size_t want =
            n < kBufferBytes * 64 ? static_cast<std::size_t>(n) : kBufferBytes * 64;
        // The kernel advances in and out by what it copied, so a refusal midway loses nothing. Of
        // 100 MiB, the first call may take 64; if the next is refused, the buffer copies the other
        // 36 from there.
        ssize_t done = ::copy_file_range(from, &in, to, &out, want, 0);
        if (done < 0) {
            if (errno == EINTR) continue;
            if (copy_range_unsupported(errno)) return copy_through_buffer(from, in, to, out, n);
            return os_error(errno);
        }
        if (done == 0) return os_error(ENODATA);
        n -= static_cast<std::uint64_t>(done);
    }
    return {};
}

std::error_code clone_or_copy_file(int from, int to, std::uint64_t size) {
    // Any failure of the clone, such as files on different file systems, falls through to the byte
    // copy. An empty file needs neither.
    if (size > 0 && ::ioctl(to, FICLONE, from) == 0) {
        // The clone takes the whole file, which may have grown since its size was taken.
        if (::ftruncate(to, static_cast<off_t>(size)) != 0) return os_error(errno);
        return {};
    }
    return copy_file_bytes(from, 0, to, 0, size);
}

}  // namespace tavro
