/*
 * Turns the byte ranges asked of a file into an answer that can be read at any offset.
 * lay_out_asset has the ranges checked, then lists the answer as stretches, some literal text and
 * some spans of the file, and gives them to an AssetBody along with the descriptor. The file's
 * bytes are touched only later, when read maps an offset in the answer to the stretch that covers
 * it.
 */
#include "host/asset_body.h"

#include <httplib.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/bridge_address.h"

namespace tavro {

namespace {

std::string content_range(const ByteRange& r, std::uint64_t size) {
    return "bytes " + std::to_string(r.first) + "-" + std::to_string(r.last) + "/" +
           std::to_string(size);
}

AssetBody::Stretch file_stretch(const ByteRange& r) {
    AssetBody::Stretch s;
    s.from_file = true;
    s.file_offset = r.first;
    // Both ends are inclusive, so 0-0 is one byte.
    s.length = r.last - r.first + 1;
    return s;
}

}  // namespace

std::optional<std::vector<ByteRange>> resolve_ranges(const AskedRanges& asked, std::uint64_t size) {
    if (asked.size() > kMaxAssetRanges) return std::nullopt;
    std::vector<ByteRange> out;
    for (auto [first, last] : asked) {
        ByteRange r;
        if (first < 0) {
            // The last `last` bytes.
            if (last <= 0 || size == 0) return std::nullopt;
            // With size 1000, (-1, 200) gives 800-999. A count above the size gives the whole file
            // instead of wrapping below zero.
            auto n = static_cast<std::uint64_t>(last);
            r = {n < size ? size - n : 0, size - 1};
        } else {
            auto from = static_cast<std::uint64_t>(first);
            if (from >= size) return std::nullopt;
            if (last >= 0 && static_cast<std::uint64_t>(last) < from) return std::nullopt;
            // An end that is open or past the file is cut to the last byte: with size 1000,
            // 900-5000 becomes 900-999.
            auto to = last < 0 ? size - 1 : std::min(static_cast<std::uint64_t>(last), size - 1);
            r = {from, to};
        }
        out.push_back(r);
    }
    // Sorting a copy leaves the asked order in `out`, and in sorted order a comparison of
    // neighbours is enough to find an overlap.
    std::vector<ByteRange> sorted = out;
    std::sort(sorted.begin(), sorted.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        // Ranges that only touch pass, such as 0-99 and 100-199; 0-99 and 99-150 share a byte and
        // are refused.
        if (sorted[i].first <= sorted[i - 1].last) return std::nullopt;
    }
    return out;
}

std::optional<AskedRanges> parse_range_header(const std::string& value) {
    httplib::Ranges ranges;
    if (!httplib::detail::parse_range_header(value, ranges)) return std::nullopt;
    return ranges;
}

std::uint64_t AssetBody::size() const {
    std::uint64_t n = 0;
    for (const Stretch& s : stretches_) n += s.size();
    return n;
}

// One call serves from one stretch only, so it may give less than wanted: 10 bytes before the end
// of a part head it returns 10, and the caller asks again from the new offset.
std::ptrdiff_t AssetBody::read(std::uint64_t offset, char* out, std::size_t wanted) const {
    std::uint64_t start = 0;
    for (const Stretch& s : stretches_) {
        std::uint64_t size = s.size();
        if (offset >= start + size) {
            start += size;
            continue;
        }
        std::uint64_t within = offset - start;
        auto n = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, size - within));
        if (!s.from_file) {
            std::memcpy(out, s.text.data() + within, n);
            return static_cast<std::ptrdiff_t>(n);
        }
        ssize_t got;
        do {
            // pread takes its own offset and leaves the descriptor's position alone, so reads need
            // no order.
            got = ::pread(fd_.get(), out, n, static_cast<off_t>(s.file_offset + within));
        } while (got < 0 && errno == EINTR);
        return got <= 0 ? -1 : got;
    }
    return 0;
}

AssetAnswer lay_out_asset(OpenedFile file, const std::string& mime, const AskedRanges& asked) {
    const std::uint64_t size = file.size;
    AssetAnswer a;
    a.type = mime;
    std::vector<AssetBody::Stretch> stretches;
    if (asked.empty()) {
        // An empty file has no last byte, and size - 1 would wrap; the answer stays 200 without a
        // body.
        if (size == 0) return a;
        stretches.push_back(file_stretch({0, size - 1}));
    } else {
        auto ranges = resolve_ranges(asked, size);
        if (!ranges) {
            a.status = 416;
            a.content_range = "bytes */" + std::to_string(size);
            return a;
        }
        a.status = 206;
        if (ranges->size() == 1) {
            a.content_range = content_range(ranges->front(), size);
            stretches.push_back(file_stretch(ranges->front()));
        } else {
            const std::string boundary = random_hex(16);
            a.type = "multipart/byteranges; boundary=" + boundary;
            for (std::size_t i = 0; i < ranges->size(); ++i) {
                AssetBody::Stretch head;
                // The line break before a boundary ends the previous part's bytes, so the first
                // part goes without it.
                head.text = std::string(i == 0 ? "" : "\r\n") + "--" + boundary +
                            "\r\nContent-Type: " + mime +
                            "\r\nContent-Range: " + content_range((*ranges)[i], size) + "\r\n\r\n";
                stretches.push_back(std::move(head));
                stretches.push_back(file_stretch((*ranges)[i]));
            }
            AssetBody::Stretch tail;
            tail.text = "\r\n--" + boundary + "--\r\n";
            stretches.push_back(std::move(tail));
        }
    }
    a.body = std::make_shared<const AssetBody>(std::move(file.fd), std::move(stretches));
    return a;
}

}  // namespace tavro
