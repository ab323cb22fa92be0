#pragma once
// Reading files that outside input names. A path holding a NUL byte is refused (the system
// would read it only up to the NUL), and a file is read only when its open descriptor is a
// regular file: opening never waits, so a FIFO, a device or a socket under a song's name
// answers at once as a file that cannot be read.
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "base/file_descriptor.h"

namespace tavro {

// The reason given when a path holds a NUL byte.
inline constexpr std::string_view kNulInPathText = "the path contains a NUL byte";

inline bool has_nul_byte(std::string_view path) {
    return path.find('\0') != std::string_view::npos;
}

// Our own failures besides the system's errno values (which come in std::generic_category).
enum class FileReadError { NulInPath = 1, NotRegularFile, TooLarge };
const std::error_category& file_read_category();
std::error_code make_error_code(FileReadError e);

// "{strerror text} (os error N)" for a system error, else the failure's own text.
std::string file_error_text(const std::error_code& ec);

struct OpenedFile {
    FileDescriptor fd;       // blocking, close-on-exec; invalid when `error` is set
    std::uint64_t size = 0;  // the size fstat reported at open
    std::error_code error;
    explicit operator bool() const { return fd.valid(); }
};

// Opens with O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, keeps the descriptor only when
// fstat says it is a regular file, then clears O_NONBLOCK. Errors: NulInPath, NotRegularFile
// (folders included), or the system's (ENOENT, EACCES, ELOOP, ...).
OpenedFile open_regular_file(const std::string& path);
// The same checks, opened O_RDWR (the file is never created), for writing in place.
OpenedFile open_regular_file_for_update(const std::string& path);

struct FileBytes {
    std::string bytes;
    std::error_code error;  // set: `bytes` is empty
    explicit operator bool() const { return !error; }
};

// The whole regular file, when it holds at most max_bytes (TooLarge otherwise, also when it
// grows past the cap while being read).
FileBytes read_regular_file(const std::string& path, std::uint64_t max_bytes);

// As above, from an open descriptor's current position to its end.
FileBytes read_rest_of_file(int fd, std::uint64_t size_hint, std::uint64_t max_bytes);

}  // namespace tavro

template <>
struct std::is_error_code_enum<tavro::FileReadError> : std::true_type {};
