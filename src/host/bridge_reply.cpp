#include "host/bridge_reply.h"

#include <memory>
#include <string_view>

#include "base/free_memory.h"
#include "host/mime.h"

namespace tavro {

namespace {

// Pieces of about this size go out as one chunk: large enough for few system calls, small
// enough to stay in the cache while they are copied to the socket.
constexpr std::size_t kPieceSize = 128 * 1024;
// Smaller texts are joined and sent with the head.
constexpr std::size_t kJoinLimit = 64 * 1024;
// After a reply this large the heap keeps megabytes of freed memory it may not reuse soon.
constexpr std::size_t kReleaseAfter = 4 * 1024 * 1024;

std::string_view opening(const Reply& r) {
    return r.ok ? std::string_view("{\"ok\":") : std::string_view("{\"error\":");
}

// A reply on its way out; what it holds is let go as soon as the connection is done with it.
struct Outgoing {
    Reply reply;
    std::size_t sent = 0;

    void release() {
        reply = Reply{};
        if (sent >= kReleaseAfter) release_free_memory();
    }
};

}  // namespace

void set_bridge_reply(httplib::Response& res, Reply reply) {
    if (reply.encoder) {
        auto out = std::make_shared<Outgoing>(Outgoing{std::move(reply)});
        res.set_chunked_content_provider(
            kJsonContentType,
            [out](size_t, httplib::DataSink& sink) {
                auto write = [&](std::string_view piece) {
                    out->sent += piece.size();
                    return sink.write(piece.data(), piece.size());
                };
                JsonWriter w(kPieceSize, write);
                w.raw(opening(out->reply));
                out->reply.encoder(w);
                w.raw("}");
                if (!w.finish()) return false;
                sink.done();
                return true;
            },
            [out](bool) { out->release(); });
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
    auto out = std::make_shared<Outgoing>(Outgoing{std::move(reply)});
    out->sent = out->reply.json.size();
    const std::size_t length = opening(out->reply).size() + out->reply.json.size() + 1;
    res.set_content_provider(
        length, kJsonContentType,
        [out](size_t offset, size_t, httplib::DataSink& sink) {
            // Asked once, from the start; the pieces go as they stand.
            if (offset != 0) return false;
            auto head = opening(out->reply);
            const auto& json = out->reply.json;
            return sink.write(head.data(), head.size()) && sink.write(json.data(), json.size()) &&
                   sink.write("}", 1);
        },
        [out](bool) { out->release(); });
}

}  // namespace tavro
