// The tag stream's read window: any pattern of seeks and reads returns the file's own bytes,
// whether a read falls inside the window, across its edge, behind it, or past the end.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "music/tags/descriptor_stream.h"

namespace tavro::tags {
namespace {

std::string content(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 % 251);
    return s;
}

struct Step {
    long seek_to;  // from the start; -1 reads on from where the last read ended
    unsigned long length;
};

TEST(DescriptorStream, ReadsGiveTheFileBytesInEveryPattern) {
    constexpr long W = DescriptorStream::kWindow;
    const std::string bytes = content(3 * W + 123);
    const long size = static_cast<long>(bytes.size());
    char path[] = "/tmp/tavro-stream-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));

    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"small reads forward", {{0, 10}, {-1, 8}, {-1, 100}, {W - 4, 8}, {-1, 4}}},
        {"a read across the window's end", {{0, 4}, {W - 2, 16}}},
        {"walking backwards from the end", {{size - 128, 128}, {size - 256, 128}, {size - W, 64}}},
        {"behind the window near the start", {{2 * W, 10}, {5, 20}, {0, 5}}},
        {"a large block after small reads", {{0, 4}, {-1, static_cast<unsigned long>(W)}, {-1, 4}}},
        {"reads past the end are cut", {{size - 3, 10}, {size, 4}, {size + 50, 4}}},
        {"a bogus length", {{10, 0xFFFFFFFFul}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DescriptorStream stream(fd, path);
        EXPECT_EQ(stream.length(), size);
        long at = 0;
        for (const Step& s : c.steps) {
            if (s.seek_to >= 0) {
                stream.seek(s.seek_to);
                at = s.seek_to;
            }
            TagLib::ByteVector got = stream.readBlock(s.length);
            std::string expected =
                at >= size ? std::string() : bytes.substr(static_cast<std::size_t>(at), s.length);
            EXPECT_EQ(std::string(got.data(), got.size()), expected) << "at " << at;
            at += static_cast<long>(expected.size());
            EXPECT_EQ(stream.tell(), at);
        }
    }
    ::close(fd);
    ::unlink(path);
}

}  // namespace
}  // namespace tavro::tags
