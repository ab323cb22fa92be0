// Opening and reading files named from outside: only regular files, never waiting on open.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/regular_file.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test and calls SetUp and TearDown around it, so a file
// added by one test is gone before the next.
class RegularFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tavro-regular-XXXXXX";
        // mkdtemp overwrites the X characters in place, which is why the template is a writable
        // array and not a pointer to a literal.
        dir = mkdtemp(tmpl);
        std::ofstream(dir / "song.mp3", std::ios::binary) << "12345";
        std::ofstream(dir / "empty.mp3", std::ios::binary);
        fs::create_directory(dir / "folder.mp3");
        ASSERT_EQ(mkfifo((dir / "fifo.mp3").c_str(), 0600), 0);
        fs::create_symlink(dir / "song.mp3", dir / "link.mp3");
        fs::create_symlink(dir / "fifo.mp3", dir / "fifo-link.mp3");
        // Creating a symbolic link does not look at its target, so this one can point at a name
        // that was never made.
        fs::create_symlink(dir / "nowhere", dir / "dangling.mp3");
        sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string name = (dir / "socket.mp3").string();
        // At most one byte less than the field is copied into a zeroed struct, so the name stays
        // NUL-terminated.
        name.copy(addr.sun_path, sizeof addr.sun_path - 1);
        // Binding is what puts the socket's entry into the folder; nothing has to listen on it.
        ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }
    void TearDown() override {
        ::close(sock);
        // The links are removed as links, without following them to their targets.
        fs::remove_all(dir);
    }
    std::string at(const std::string& name) const { return (dir / name).string(); }

    fs::path dir;
    int sock = -1;
};

// The last path is built with an explicit length of 6, which keeps the NUL in front of ".flac".
// Cut at that NUL, as a C string would be, it would name the existing song.mp3 and open, so the
// error must come from looking at the whole string.
TEST_F(RegularFiles, OnlyRegularFilesOpen) {
    const std::error_code not_regular = FileReadError::NotRegularFile;
    struct {
        std::string path;
        std::error_code error;
        std::uint64_t size;
    } cases[] = {
        {at("song.mp3"), {}, 5},
        {at("empty.mp3"), {}, 0},
        {at("link.mp3"), {}, 5},
        // Opening a FIFO for reading would wait for a writer; it must answer at once.
        {at("fifo.mp3"), not_regular, 0},
        {at("fifo-link.mp3"), not_regular, 0},
        {at("folder.mp3"), not_regular, 0},
        {at("socket.mp3"), std::error_code(ENXIO, std::generic_category()), 0},
        {"/dev/null", not_regular, 0},
        {"/dev/tty", not_regular, 0},
        {at("missing.mp3"), std::error_code(ENOENT, std::generic_category()), 0},
        {at("dangling.mp3"), std::error_code(ENOENT, std::generic_category()), 0},
        {at("song.mp3") + std::string("\0.flac", 6), FileReadError::NulInPath, 0},
    };
    for (const auto& c : cases) {
        OpenedFile f = open_regular_file(c.path);
        // Without a controlling terminal, opening /dev/tty fails with ENXIO before its type can be
        // looked at, so that answer passes as well.
        if (c.path == "/dev/tty" && f.error == std::errc::no_such_device_or_address) continue;
        // Two error codes are equal only if their categories match too, so ENOENT and ENXIO have
        // to arrive in the generic category.
        EXPECT_EQ(f.error, c.error) << c.path << ": " << f.error.message();
        EXPECT_EQ(bool(f), !c.error) << c.path;
        if (!f) continue;
        EXPECT_EQ(f.size, c.size) << c.path;
        int flags = ::fcntl(f.fd.get(), F_GETFL);
        EXPECT_EQ(flags & O_NONBLOCK, 0) << "reads of an opened file block as usual";
        // O_RDONLY is zero on Linux and cannot be tested as a bit, so the access mode is masked
        // out and compared.
        EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
        // Close-on-exec belongs to the descriptor, not to the open file, and is therefore read
        // with F_GETFD.
        EXPECT_NE(::fcntl(f.fd.get(), F_GETFD) & FD_CLOEXEC, 0);
    }
}

// The cap is inclusive: five bytes pass with a cap of 5 and fail with 4, and an empty file passes
// with 0. A failed read hands back no bytes, not the part that fitted.
TEST_F(RegularFiles, WholeFileReadsHoldTheCap) {
    std::string big(200000, 'x');
    std::ofstream(dir / "big.bin", std::ios::binary) << big;
    struct {
        std::string path;
        std::uint64_t cap;
        std::error_code error;
        std::string bytes;
    } cases[] = {
        {at("song.mp3"), 5, {}, "12345"},
        {at("song.mp3"), 100, {}, "12345"},
        {at("song.mp3"), 4, FileReadError::TooLarge, ""},
        {at("empty.mp3"), 0, {}, ""},
        {at("big.bin"), 200000, {}, big},
        {at("big.bin"), 199999, FileReadError::TooLarge, ""},
        {at("fifo.mp3"), 100, FileReadError::NotRegularFile, ""},
        {at("missing.mp3"), 100, std::error_code(ENOENT, std::generic_category()), ""},
    };
    for (const auto& c : cases) {
        FileBytes r = read_regular_file(c.path, c.cap);
        EXPECT_EQ(r.error, c.error) << c.path << " cap " << c.cap;
        EXPECT_EQ(r.bytes, c.bytes) << c.path << " cap " << c.cap;
    }
}

TEST_F(RegularFiles, AFileThatGrowsPastItsSizeStillMeetsTheCap) {
    // /proc files report size 0 and hold more: the cap counts what is read.
    FileBytes r = read_regular_file("/proc/self/status", 16);
    EXPECT_EQ(r.error, FileReadError::TooLarge);
    // The same file under a cap of 1048576 bytes reads whole, which shows that the small cap
    // caused the failure before.
    FileBytes whole = read_regular_file("/proc/self/status", 1 << 20);
    EXPECT_FALSE(whole.error);
    EXPECT_NE(whole.bytes.find("Name:"), std::string::npos);
}

TEST(FileErrorText, SystemErrorsCarryTheirNumber) {
    EXPECT_EQ(file_error_text(std::error_code(ENOENT, std::generic_category())),
              "No such file or directory (os error 2)");
    EXPECT_EQ(file_error_text(FileReadError::NotRegularFile), "not a regular file");
    EXPECT_EQ(file_error_text(FileReadError::NulInPath), "the path contains a NUL byte");
}

}  // namespace
}  // namespace tavro
