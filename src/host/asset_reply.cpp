#include "host/asset_reply.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "host/bridge_address.h"

namespace tavro {

namespace {

// The most read from the file, and handed to the connection, at a time.
constexpr std::size_t kPiece = 256 * 1024;

// A stretch of the reply: text of our own, or bytes of the file.
struct Stretch {
    std::string text;
    bool from_file = false;
    std::uint64_t file_offset = 0;
    std::uint64_t length = 0;
    std::uint64_t size() const { return from_file ? length : text.size(); }
};

struct Body {
    FileDescriptor fd;
    std::vector<Stretch> stretches;
    std::vector<char> buffer;
};

bool send_piece(Body& body, std::uint64_t offset, std::uint64_t wanted, httplib::DataSink& sink) {
    std::uint64_t start = 0;
    for (const Stretch& s : body.stretches) {
        std::uint64_t size = s.size();
        if (offset >= start + size) {
            start += size;
            continue;
        }
        std::uint64_t within = offset - start;
        auto n = static_cast<std::size_t>(std::min({wanted, size - within, std::uint64_t(kPiece)}));
        if (!s.from_file) return sink.write(s.text.data() + within, n);
        body.buffer.resize(kPiece);
        ssize_t got;
        do {
            got = ::pread(body.fd.get(), body.buffer.data(), n,
                          static_cast<off_t>(s.file_offset + within));
        } while (got < 0 && errno == EINTR);
        // The file shrank or cannot be read: the reply cannot be whole.
        if (got <= 0) return false;
        return sink.write(body.buffer.data(), static_cast<std::size_t>(got));
    }
    return false;
}

std::string content_range(const ByteRange& r, std::uint64_t size) {
    return "bytes " + std::to_string(r.first) + "-" + std::to_string(r.last) + "/" +
           std::to_string(size);
}

Stretch file_stretch(const ByteRange& r) {
    Stretch s;
    s.from_file = true;
    s.file_offset = r.first;
    s.length = r.last - r.first + 1;
    return s;
}

}  // namespace

std::optional<std::vector<ByteRange>> resolve_ranges(const httplib::Ranges& asked,
                                                     std::uint64_t size) {
    if (asked.size() > kMaxAssetRanges) return std::nullopt;
    std::vector<ByteRange> out;
    for (auto [first, last] : asked) {
        ByteRange r;
        if (first < 0) {
            // The last `last` bytes.
            if (last <= 0 || size == 0) return std::nullopt;
            auto n = static_cast<std::uint64_t>(last);
            r = {n < size ? size - n : 0, size - 1};
        } else {
            auto from = static_cast<std::uint64_t>(first);
            if (from >= size) return std::nullopt;
            if (last >= 0 && static_cast<std::uint64_t>(last) < from) return std::nullopt;
            auto to = last < 0 ? size - 1 : std::min(static_cast<std::uint64_t>(last), size - 1);
            r = {from, to};
        }
        out.push_back(r);
    }
    std::vector<ByteRange> sorted = out;
    std::sort(sorted.begin(), sorted.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i].first <= sorted[i - 1].last) return std::nullopt;
    }
    return out;
}

void set_asset_reply(httplib::Response& res, OpenedFile file, const std::string& mime,
                     const httplib::Ranges& asked) {
    const std::uint64_t size = file.size;
    auto body = std::make_shared<Body>();
    body->fd = std::move(file.fd);
    std::string type = mime;
    if (asked.empty()) {
        if (size == 0) {
            res.set_content("", mime);
            return;
        }
        body->stretches.push_back(file_stretch({0, size - 1}));
    } else {
        auto ranges = resolve_ranges(asked, size);
        if (!ranges) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        res.status = 206;
        if (ranges->size() == 1) {
            res.set_header("Content-Range", content_range(ranges->front(), size));
            body->stretches.push_back(file_stretch(ranges->front()));
        } else {
            const std::string boundary = random_hex(16);
            type = "multipart/byteranges; boundary=" + boundary;
            for (std::size_t i = 0; i < ranges->size(); ++i) {
                Stretch head;
                head.text = std::string(i == 0 ? "" : "\r\n") + "--" + boundary +
                            "\r\nContent-Type: " + mime +
                            "\r\nContent-Range: " + content_range((*ranges)[i], size) + "\r\n\r\n";
                body->stretches.push_back(std::move(head));
                body->stretches.push_back(file_stretch((*ranges)[i]));
            }
            Stretch tail;
            tail.text = "\r\n--" + boundary + "--\r\n";
            body->stretches.push_back(std::move(tail));
        }
    }
    std::uint64_t length = 0;
    for (const Stretch& s : body->stretches) length += s.size();
    res.set_content_provider(
        static_cast<std::size_t>(length), type,
        [body](std::size_t offset, std::size_t wanted, httplib::DataSink& sink) {
            return send_piece(*body, offset, wanted, sink);
        });
}

}  // namespace tavro
