/*
 * Passes a laid-out asset answer to the HTTP library: status and headers at once, the body later,
 * through a callback that reads one piece each time the connection can take more.
 */
#include "host/asset_reply.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace tavro {

namespace {
// The most read from the file, and handed to the connection, at a time.
constexpr std::size_t kPiece = 256 * 1024;
}  // namespace

void set_asset_reply(httplib::Response& res, OpenedFile file, const std::string& mime,
                     const httplib::Ranges& asked) {
    AssetAnswer a = lay_out_asset(std::move(file), mime, asked);
    res.status = a.status;
    if (!a.content_range.empty()) res.set_header("Content-Range", a.content_range);
    if (a.status == 416) return;
    if (!a.body) {
        res.set_content("", a.type);
        return;
    }
    // The callback shares ownership of buffer and body, so both outlive this function and the
    // descriptor stays open while the library holds the callback.
    auto buffer = std::make_shared<std::vector<char>>();
    res.set_content_provider(
        static_cast<std::size_t>(a.body->size()), a.type,
        [body = a.body, buffer](std::size_t offset, std::size_t wanted, httplib::DataSink& sink) {
            buffer->resize(kPiece);
            std::ptrdiff_t got = body->read(offset, buffer->data(), std::min(wanted, kPiece));
            // The length is already announced, so a read that gives nothing ends the transfer.
            return got > 0 && sink.write(buffer->data(), static_cast<std::size_t>(got));
        });
}

}  // namespace tavro
