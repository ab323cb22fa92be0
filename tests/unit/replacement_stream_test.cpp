// The stream a tag save writes through: the song is read until the first change, then the new
// file holds the song with every change applied, the song itself never written; a failed write
// is kept and stops all later ones.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "disk_conditions.h"
#include "music/tags/replacement_stream.h"

namespace tavro::tags {
namespace {

namespace fs = std::filesystem;

// The length is passed explicitly, so NUL bytes in the string are kept.
TagLib::ByteVector bv(const std::string& s) {
    return TagLib::ByteVector(s.data(), static_cast<unsigned int>(s.size()));
}

class Replacement : public testing_support::ScratchFolder {
  protected:
    // A song of `n` bytes that differ from their neighbours, so any shift shows.
    static std::string song_bytes(std::size_t n) {
        std::string s(n, '\0');
        // Values run from '!' to 'z'. Without the i / 91 term they would repeat every 90 bytes;
        // with it, index 91 gives '!' + 8 where index 1 gives '!' + 7.
        for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('!' + (i * 7 + i / 91) % 90);
        return s;
    }
};

// One change and the same change on a plain string.
struct Step {
    std::function<void(ReplacementStream&)> on_stream;
    std::function<void(std::string&)> on_model;
};

// Both closures capture by value because they run after this call has returned. The stream takes
// the data first and the string takes the position first. Replacing 100 bytes by 5000 leaves
// either one 4900 bytes longer.
Step insert(unsigned long at, unsigned long replace, std::string data) {
    return {[=](ReplacementStream& s) { s.insert(bv(data), at, replace); },
            [=](std::string& m) { m.replace(at, replace, data); }};
}
Step write_at(long at, std::string data) {
    return {[=](ReplacementStream& s) {
                // writeBlock has no position argument and writes at the current one, so the seek
                // must come first.
                s.seek(at);
                s.writeBlock(bv(data));
            },
            [=](std::string& m) {
                // std::string::replace does not extend past the end by itself as a file write
                // does, so the string is grown first. At 3145852 with "tail" it grows to 3145856.
                if (m.size() < at + data.size()) m.resize(at + data.size());
                m.replace(at, data.size(), data);
            }};
}
Step remove(unsigned long at, unsigned long n) {
    return {[=](ReplacementStream& s) { s.removeBlock(at, n); },
            [=](std::string& m) { m.erase(at, n); }};
}
// Growing fills with zeros. Cut to 1000 and grown to 4000, the last 3000 bytes must be zero and
// not what the song held there.
Step truncate_to(long n) {
    return {[=](ReplacementStream& s) { s.truncate(n); },
            [=](std::string& m) { m.resize(n, '\0'); }};
}

TEST_F(Replacement, TheNewFileIsTheSongWithEveryChange) {
    // Past one move chunk (1 MiB), so that moves inside the new file take several rounds.
    const std::string song = song_bytes(3 * 1024 * 1024 + 123);
    const std::string grow(5000, 'G');
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"a tag that grows at the start", {insert(0, 100, grow)}},
        {"a tag that shrinks in the middle", {insert(2000000, 4000, "small")}},
        {"the same length: written over a copy", {insert(10, 5, "12345")}},
        {"a block written over", {write_at(1000, "overwritten")}},
        {"a block removed", {remove(500, 700000)}},
        {"cut short, then grown", {truncate_to(1000), truncate_to(4000)}},
        {"grown, then grown again inside the new file",
         {insert(0, 10, grow), insert(1500000, 0, grow + grow)}},
        {"grown, then shrunk inside the new file", {insert(100, 0, grow), remove(50, 2500000)}},
        {"a write past the end after a change", {insert(0, 0, "x"), write_at(3145852, "tail")}},
    };
    for (const auto& c : cases) {
        const fs::path song_path = dir / "song.mp3";
        const fs::path new_path = dir / "new.tmp";
        // The song is written afresh for each case, so one case cannot pass its result to the
        // next.
        std::ofstream(song_path, std::ios::binary) << song;
        // Read-only access means a write through this descriptor would fail instead of altering
        // the song.
        int song_fd = ::open(song_path.c_str(), O_RDONLY | O_CLOEXEC);
        // O_TRUNC drops what the previous case left under the same name, and O_RDWR lets the
        // stream read back and move what it has written.
        int new_fd = ::open(new_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(song_fd, 0);
        ASSERT_GE(new_fd, 0);
        {
            ReplacementStream stream(song_fd, song.size(), new_fd, song_path.string());
            std::string model = song;
            // The stream and the string get the steps in the same order, since later positions
            // count from the content as already changed.
            for (const auto& step : c.steps) {
                step.on_stream(stream);
                step.on_model(model);
            }
            EXPECT_TRUE(stream.changed()) << c.what;
            EXPECT_FALSE(stream.error()) << c.what;
            EXPECT_EQ(stream.length(), static_cast<long>(model.size())) << c.what;
            // Reads see the new file.
            stream.seek(0);
            // Ten bytes more than exist are asked for, so the read must also stop at the end of
            // the new file.
            EXPECT_TRUE(stream.readBlock(model.size() + 10) == bv(model)) << c.what;
            // The file is read by its path while the stream is still alive, so a change held back
            // in memory would show as a difference.
            EXPECT_TRUE(read(new_path) == model) << c.what;
        }
        EXPECT_TRUE(read(song_path) == song) << c.what;
        ::close(song_fd);
        ::close(new_fd);
    }
}

TEST_F(Replacement, ReadsComeFromTheSongUntilTheFirstChange) {
    const std::string song = song_bytes(10000);
    std::ofstream(dir / "song.flac", std::ios::binary) << song;
    int song_fd = ::open((dir / "song.flac").c_str(), O_RDONLY | O_CLOEXEC);
    int new_fd = ::open((dir / "new.tmp").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ReplacementStream stream(song_fd, song.size(), new_fd, "song.flac");
    // From ten bytes before the end, a read of 100 returns the ten that are left and moves the
    // position to 10000, not to 10090.
    stream.seek(-10, TagLib::IOStream::End);
    EXPECT_TRUE(stream.readBlock(100) == bv(song.substr(song.size() - 10)));
    EXPECT_EQ(stream.tell(), static_cast<long>(song.size()));
    stream.seek(-100000, TagLib::IOStream::Current);  // before the start: stays
    EXPECT_EQ(stream.tell(), static_cast<long>(song.size()));
    EXPECT_FALSE(stream.changed());
    // Seeking and reading alone must not start the copy, so the new file is still empty.
    EXPECT_EQ(read(dir / "new.tmp"), "");
    ::close(song_fd);
    ::close(new_fd);
}

TEST_F(Replacement, AFailedWriteIsKeptAndStopsTheRest) {
    const std::string song = song_bytes(100000);
    std::ofstream(dir / "song.mp3", std::ios::binary) << song;
    // The file has to exist beforehand, because the open for reading below does not create it.
    std::ofstream(dir / "readonly.tmp", std::ios::binary);
    int song_fd = ::open((dir / "song.mp3").c_str(), O_RDONLY | O_CLOEXEC);
    // A descriptor open for reading only: every write to it fails with EBADF.
    int new_fd = ::open((dir / "readonly.tmp").c_str(), O_RDONLY | O_CLOEXEC);
    ReplacementStream stream(song_fd, song.size(), new_fd, "song.mp3");
    stream.insert(bv("tag"), 0, 10);
    EXPECT_EQ(stream.error().value(), EBADF);
    // These calls come after the failure and have to leave the kept error as it was.
    stream.writeBlock(bv("more"));
    stream.truncate(5);
    EXPECT_EQ(stream.error().value(), EBADF);
    EXPECT_EQ(read(dir / "song.mp3"), song);
    ::close(song_fd);
    ::close(new_fd);
}

}  // namespace
}  // namespace tavro::tags
