#pragma once
// A local file sent to the page straight from its descriptor: the whole file, one byte range,
// or a few ranges as multipart/byteranges. Only the asked bytes are read, a piece at a time,
// so a reply holds a small buffer whatever the file's size.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>

#include "base/regular_file.h"

namespace tavro {

// More ranges than this in one request are refused.
inline constexpr std::size_t kMaxAssetRanges = 8;

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
    bool operator==(const ByteRange&) const = default;
};

// The asked ranges (as the HTTP library parsed them; -1 where a bound was left out) against a
// file of `size` bytes, in the order asked. None when they cannot be served: more than
// kMaxAssetRanges, one that starts past the end, or two that overlap.
std::optional<std::vector<ByteRange>> resolve_ranges(const httplib::Ranges& asked,
                                                     std::uint64_t size);

// Fills `res` for the opened file: 200 with the file, 206 with the ranges, or 416.
void set_asset_reply(httplib::Response& res, OpenedFile file, const std::string& mime,
                     const httplib::Ranges& asked);

}  // namespace tavro
