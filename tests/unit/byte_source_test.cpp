// The file source's buffer: any pattern of seeks and reads gives the file's own bytes and
// position, whether a read falls inside the buffer, across its edge, after a seek inside or
// away from it, straight into the caller's memory, or past the end.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "music/tags/byte_source.h"

namespace tavro::tags {
namespace {

struct Step {
    long long seek_to;  // -1 reads on
    std::size_t length;
};

TEST(FileSource, ReadsGiveTheFileBytesInEveryPattern) {
    std::string bytes(40000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    char path[] = "/tmp/tavro-source-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);

    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"small reads on", {{-1, 27}, {-1, 100}, {-1, 8000}, {-1, 300}}},
        {"a seek inside the buffer", {{0, 10}, {5000, 20}, {-1, 4000}}},
        {"seeks away, reads of a header", {{20000, 27}, {-1, 255}, {-1, 2000}, {30000, 4}}},
        {"back", {{30000, 10}, {100, 10}, {29990, 30}}},
        {"large reads", {{3, 9000}, {-1, 20000}, {1000, 39000}}},
        {"past the end", {{39990, 20}, {-1, 1}, {50000, 1}}},
    };
    for (const auto& k : cases) {
        auto src = FileSource::open(path);
        ASSERT_TRUE(src);
        EXPECT_EQ(src->size(), bytes.size());
        std::uint64_t pos = 0;
        for (const Step& s : k.steps) {
            if (s.seek_to >= 0) {
                ASSERT_TRUE(src->seek(static_cast<std::uint64_t>(s.seek_to))) << k.what;
                pos = static_cast<std::uint64_t>(s.seek_to);
            }
            std::string got(s.length, '?');
            const ReadStatus status = src->read_exact(got.data(), s.length);
            const std::size_t have = pos < bytes.size() ? bytes.size() - pos : 0;
            const std::size_t take = std::min(have, s.length);
            EXPECT_EQ(status, take == s.length ? ReadStatus::Ok : ReadStatus::End)
                << k.what << " at " << pos;
            EXPECT_EQ(got.substr(0, take),
                      bytes.substr(std::min<std::size_t>(pos, bytes.size()), take))
                << k.what << " at " << pos;
            pos += take;
            EXPECT_EQ(src->position(), pos) << k.what;
        }
    }
    ::unlink(path);
}

}  // namespace
}  // namespace tavro::tags
