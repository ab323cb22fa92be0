/*
 * Opens regular files and reads them whole under a size limit, handing failures back as error
 * codes instead of throwing them. open_checked does the opening for both access modes and reports
 * the size seen at that moment. read_rest_of_file takes that size as a hint only and reads until
 * end of file, so a file that grows or shrinks meanwhile is still read correctly or refused as too
 * large.
 */
#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/os_error.h"

namespace tavro {

namespace {

class FileReadCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "file read"; }
    std::string message(int value) const override {
        switch (static_cast<FileReadError>(value)) {
            case FileReadError::NulInPath:
                return std::string(kNulInPathText);
            case FileReadError::NotRegularFile:
                return "not a regular file";
            case FileReadError::TooLarge:
                return "the file is too large";
        }
        return "file read error";
    }
};

// errno values go into the generic category, by which file_error_text knows to add the number.
std::error_code system_error(int err) {
    return std::error_code(err, std::generic_category());
}

}  // namespace

const std::error_category& file_read_category() {
    // Error categories compare by address, so all codes must share this one instance.
    static const FileReadCategory category;
    return category;
}

std::error_code make_error_code(FileReadError e) {
    return std::error_code(static_cast<int>(e), file_read_category());
}

std::string file_error_text(const std::error_code& ec) {
    if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
        return os_error_text(ec.value());
    }
    return ec.message();
}

namespace {

OpenedFile open_checked(const std::string& path, int access) {
    OpenedFile out;
    // c_str() would end at the NUL and name another file.
    if (has_nul_byte(path)) {
        out.error = FileReadError::NulInPath;
        return out;
    }
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    FileDescriptor fd(::open(path.c_str(), access | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        out.error = system_error(errno);
        return out;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        out.error = system_error(errno);
        return out;
    }
    // The check is made on the open descriptor, not on the path, so it holds for the very file
    // that will be read even if the path is replaced meanwhile.
    if (!S_ISREG(st.st_mode)) {
        out.error = FileReadError::NotRegularFile;
        return out;
    }
    // The flag was needed only for the opening; callers get a descriptor in ordinary blocking
    // mode.
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        out.error = system_error(errno);
        return out;
    }
    out.fd = std::move(fd);
    out.size = static_cast<std::uint64_t>(st.st_size);
    return out;
}

}  // namespace

OpenedFile open_regular_file(const std::string& path) {
    return open_checked(path, O_RDONLY);
}

OpenedFile open_regular_file_for_update(const std::string& path) {
    return open_checked(path, O_RDWR);
}

FileBytes read_rest_of_file(int fd, std::uint64_t size_hint, std::uint64_t max_bytes) {
    FileBytes out;
    // Retries a read interrupted by a signal; 0 means end of file, and a negative result leaves
    // the cause in errno.
    auto read_some = [fd](char* into, size_t room) {
        ssize_t n;
        while ((n = ::read(fd, into, room)) < 0 && errno == EINTR) {
        }
        return n;
    };
    // The buffer never exceeds max_bytes, so the subtraction max_bytes - got below cannot wrap.
    std::string bytes(static_cast<size_t>(size_hint < max_bytes ? size_hint : max_bytes), '\0');
    size_t got = 0;
    for (;;) {
        ssize_t n;
        if (got == bytes.size()) {
            // Full: a small read tells whether more comes before the buffer grows, so that a
            // file that kept the size fstat gave is neither copied nor zeroed a second time.
            char probe[4096];
            n = read_some(probe, sizeof probe);
            if (n > 0) {
                // A file of exactly max_bytes passes, because its probe returns 0; one byte more
                // is refused.
                if (static_cast<std::uint64_t>(n) > max_bytes - got) {
                    out.error = FileReadError::TooLarge;
                    return out;
                }
                // Doubles, but adds at least 65536 bytes: 0 grows to 65536 and 100000 to 200000.
                // Even when capped at max_bytes the probe's bytes fit, as the test above has
                // shown.
                const std::uint64_t grown = std::min<std::uint64_t>(
                    std::max<std::uint64_t>(2 * got, got + 65536), max_bytes);
                bytes.resize(static_cast<size_t>(grown));
                std::copy_n(probe, n, bytes.data() + got);
            }
        } else {
            n = read_some(bytes.data() + got, bytes.size() - got);
        }
        if (n < 0) {
            out.error = system_error(errno);
            return out;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    // Cuts off the zero bytes that were never filled, as when the file turned out shorter than the
    // hint.
    bytes.resize(got);
    out.bytes = std::move(bytes);
    return out;
}

FileBytes read_regular_file(const std::string& path, std::uint64_t max_bytes) {
    OpenedFile file = open_regular_file(path);
    if (!file) return FileBytes{{}, file.error};
    // Refuses a large file before allocating for it; growth after the opening is caught during the
    // read.
    if (file.size > max_bytes) return FileBytes{{}, FileReadError::TooLarge};
    return read_rest_of_file(file.fd.get(), file.size, max_bytes);
}

}  // namespace tavro
