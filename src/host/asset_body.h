#pragma once
// What is sent for a local file: the whole file, one byte range, or a few ranges as
// multipart/byteranges, laid out over the open descriptor. Only the asked bytes are read, a
// piece at a time, so an answer holds a small buffer whatever the file's size.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "base/regular_file.h"

namespace tavro {

// More ranges than this in one request are refused.
inline constexpr std::size_t kMaxAssetRanges = 8;

// Ranges as asked (the HTTP library's form): -1 where a bound was left out.
using AskedRanges = std::vector<std::pair<ssize_t, ssize_t>>;

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
    bool operator==(const ByteRange&) const = default;
};

// The asked ranges against a
// file of `size` bytes, in the order asked. None when they cannot be served: more than
// kMaxAssetRanges, one that starts past the end, or two that overlap.
std::optional<std::vector<ByteRange>> resolve_ranges(const AskedRanges& asked, std::uint64_t size);

// The ranges of a Range header's value; none for one that cannot be read.
std::optional<AskedRanges> parse_range_header(const std::string& value);

// The bytes of an answer: our own text (part heads) and stretches of the file.
class AssetBody {
  public:
    struct Stretch {
        std::string text;
        bool from_file = false;
        std::uint64_t file_offset = 0;
        std::uint64_t length = 0;
        std::uint64_t size() const { return from_file ? length : text.size(); }
    };
    AssetBody(FileDescriptor fd, std::vector<Stretch> stretches)
        : fd_(std::move(fd)), stretches_(std::move(stretches)) {}
    std::uint64_t size() const;
    // Up to n bytes from `offset` into out; 0 at the end, -1 when the file cannot give them
    // (it shrank or cannot be read: the answer cannot be whole).
    std::ptrdiff_t read(std::uint64_t offset, char* out, std::size_t n) const;

  private:
    FileDescriptor fd_;
    std::vector<Stretch> stretches_;
};

// What is sent for an opened file: 200 with the file, 206 with the ranges, or 416.
struct AssetAnswer {
    int status = 200;
    std::string type;                       // the Content-Type
    std::string content_range;              // one range's, or `bytes */SIZE` with 416
    std::shared_ptr<const AssetBody> body;  // none with 416 and for an empty file
};
AssetAnswer lay_out_asset(OpenedFile file, const std::string& mime, const AskedRanges& asked);

}  // namespace tavro
