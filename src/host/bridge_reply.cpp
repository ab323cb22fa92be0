#include "host/bridge_reply.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "host/mime.h"
#include "host/record_rows.h"
#include "platform/heap_trim.h"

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

// A reply held until its connection has taken it; what it held is then freed, and told of.
struct HeldReply {
    explicit HeldReply(Reply r) : reply(std::move(r)) {}
    HeldReply(const HeldReply&) = delete;
    HeldReply& operator=(const HeldReply&) = delete;
    ~HeldReply() { heap_released(std::max(reply.json.size(), sent)); }

    Reply reply;
    std::size_t sent = 0;  // bytes of an encoded reply written so far
};

}  // namespace

void set_bridge_reply(httplib::Response& res, Reply reply, bool record_rows) {
    if (record_rows && has_record_rows_form(reply)) {
        auto held = std::make_shared<HeldReply>(std::move(reply));
        res.set_chunked_content_provider(kJsonContentType, [held](size_t, httplib::DataSink& sink) {
            RecordRowsWriter rows(kPieceSize, [&sink, &held](std::string_view piece) {
                held->sent += piece.size();
                return sink.write(piece.data(), piece.size());
            });
            JsonWriter w(kPieceSize, [&rows](std::string_view piece) { return rows.write(piece); });
            held->reply.encoder(w);
            if (!w.finish() || !rows.finish()) return false;
            sink.done();
            return true;
        });
        return;
    }
    if (reply.encoder) {
        auto held = std::make_shared<HeldReply>(std::move(reply));
        res.set_chunked_content_provider(kJsonContentType, [held](size_t, httplib::DataSink& sink) {
            auto write = [&sink, &held](std::string_view piece) {
                held->sent += piece.size();
                return sink.write(piece.data(), piece.size());
            };
            JsonWriter w(kPieceSize, write);
            w.raw(opening(held->reply));
            held->reply.encoder(w);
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
    auto held = std::make_shared<HeldReply>(std::move(reply));
    const std::size_t length = opening(held->reply).size() + held->reply.json.size() + 1;
    res.set_content_provider(length, kJsonContentType,
                             [held](size_t offset, size_t, httplib::DataSink& sink) {
                                 // Asked once, from the start; the pieces go as they stand.
                                 if (offset != 0) return false;
                                 auto head = opening(held->reply);
                                 const std::string& json = held->reply.json;
                                 return sink.write(head.data(), head.size()) &&
                                        sink.write(json.data(), json.size()) && sink.write("}", 1);
                             });
}

}  // namespace tavro
