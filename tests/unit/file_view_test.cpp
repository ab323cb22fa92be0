// A file read through cuts: every range of the view holds the file's bytes with each cut's
// range replaced by its bytes (shorter, longer, empty, or an insertion), wherever a read
// starts and ends.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file_view.h"

namespace tavro {
namespace {

TEST(FileView, EveryRangeReadsAsTheEditedFile) {
    std::string file(64, '\0');
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>('0' + i % 64);
    char path[] = "/tmp/tavro-view-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));

    const std::vector<FileCut> cuts = {
        {0, 2, "ab"},      // same length, at the start
        {5, 10, "xyz"},    // shorter
        {20, 0, "INS"},    // an insertion
        {30, 5, ""},       // removed
        {60, 4, "longer"}  // to the end, longer
    };
    std::string expected = file;
    for (auto c = cuts.rbegin(); c != cuts.rend(); ++c)
        expected.replace(c->at, c->length, c->bytes);
    FileView view(fd, file.size(), cuts);
    EXPECT_EQ(view.size(), expected.size());
    for (std::size_t at = 0; at <= expected.size() + 2; ++at) {
        for (std::size_t n : {1, 3, 7, 40, 100}) {
            std::string got(n, '?');
            got.resize(view.read_at(at, got.data(), n));
            EXPECT_EQ(got, at < expected.size() ? expected.substr(at, n) : "")
                << "at " << at << " n " << n;
        }
    }
    ::close(fd);
    ::unlink(path);
}

}  // namespace
}  // namespace tavro
