#include "host/bridge_reply.h"

#include <memory>
#include <string_view>

#include "host/mime.h"
#include "host/record_rows.h"

namespace tavro {

namespace {

// Pieces of about this size go out as one chunk: large enough for few system calls, small
// enough to stay in the cache while they are copied to the socket.
constexpr std::size_t kPieceSize = 128 * 1024;
// Smaller texts are joined and sent with the head.
constexpr std::size_t kJoinLimit = 64 * 1024;

std::string_view opening(const Reply& r) {
    return r.ok ? std::string_view("{\"ok\":") : std::string_view("{\"error\":");
}

}  // namespace

void set_bridge_reply(httplib::Response& res, Reply reply, bool record_rows) {
    if (record_rows && has_record_rows_form(reply)) {
        auto held = std::make_shared<Reply>(std::move(reply));
        res.set_chunked_content_provider(kJsonContentType, [held](size_t, httplib::DataSink& sink) {
            RecordRowsWriter rows(kPieceSize, [&sink](std::string_view piece) {
                return sink.write(piece.data(), piece.size());
            });
            JsonWriter w(kPieceSize, [&rows](std::string_view piece) { return rows.write(piece); });
            held->encoder(w);
            if (!w.finish() || !rows.finish()) return false;
            sink.done();
            return true;
        });
        return;
    }
    if (reply.encoder) {
        auto held = std::make_shared<Reply>(std::move(reply));
        res.set_chunked_content_provider(kJsonContentType, [held](size_t, httplib::DataSink& sink) {
            auto write = [&sink](std::string_view piece) {
                return sink.write(piece.data(), piece.size());
            };
            JsonWriter w(kPieceSize, write);
            w.raw(opening(*held));
            held->encoder(w);
            w.raw("}");
            if (!w.finish()) return false;
            sink.done();
            return true;
        });
        return;
    }
    if (reply.json.size() < kJoinLimit) {
        std::string body;
        body.reserve(reply.json.size() + 10);
        body += opening(reply);
        body += reply.json;
        body += '}';
        res.set_content(std::move(body), kJsonContentType);
        return;
    }
    auto held = std::make_shared<Reply>(std::move(reply));
    const std::size_t length = opening(*held).size() + held->json.size() + 1;
    res.set_content_provider(
        length, kJsonContentType, [held](size_t offset, size_t, httplib::DataSink& sink) {
            // Asked once, from the start; the pieces go as they stand.
            if (offset != 0) return false;
            auto head = opening(*held);
            return sink.write(head.data(), head.size()) &&
                   sink.write(held->json.data(), held->json.size()) && sink.write("}", 1);
        });
}

}  // namespace tavro
