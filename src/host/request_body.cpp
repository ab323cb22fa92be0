/*
 * Reads a request's body into memory under a byte cap, refusing what the headers already rule out
 * before a byte is read. The transfer coding or the declared length is checked first, then the
 * library's reader hands over pieces that a receiver counts. A failed read drops the bytes and
 * becomes a status; only a completed read reaches BridgeServer::body_consumed().
 */
#include "host/request_body.h"

#include <strings.h>

#include <cstdint>
#include <optional>

#include "host/bridge_server.h"

namespace tavro {

namespace {

// Digits only; none when empty, malformed or beyond 64 bits.
std::optional<std::uint64_t> parse_length(const std::string& text) {
    // Nineteen digits is the limit because the largest such number, 9999999999999999999, is still
    // below 2^64, so the sum below cannot wrap. Leading zeros count towards the nineteen.
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

RequestBody answer(int status) {
    RequestBody b;
    b.status = status;
    return b;
}

}  // namespace

bool request_has_body(const httplib::Request& req) {
    if (req.has_header("Transfer-Encoding")) return true;
    if (!req.has_header("Content-Length")) return false;
    auto n = parse_length(req.get_header_value("Content-Length"));
    // A length that does not parse counts as a body; read_request_body answers such a request with
    // 400.
    return !n || *n > 0;
}

RequestBody read_request_body(const httplib::Request& req, const httplib::ContentReader& reader,
                              std::size_t cap) {
    const bool chunked = req.has_header("Transfer-Encoding");
    if (chunked) {
        // The library reads only the chunked coding; any other would be read up to the close.
        if (req.get_header_value_count("Transfer-Encoding") != 1 ||
            strcasecmp(req.get_header_value("Transfer-Encoding").c_str(), "chunked") != 0) {
            return answer(400);
        }
    }
    std::uint64_t length = 0;
    if (!chunked) {
        if (!req.has_header("Content-Length")) return answer(200);
        // Repeated lengths are refused even when they agree, so there is never a choice between
        // two values.
        if (req.get_header_value_count("Content-Length") != 1) return answer(400);
        auto n = parse_length(req.get_header_value("Content-Length"));
        if (!n) return answer(400);
        if (*n > cap) return answer(413);
        if (*n == 0) return answer(200);
        length = *n;
    }
    // The multipart reader would bypass our counting receiver.
    if (req.is_multipart_form_data()) return answer(415);

    RequestBody body;
    // A declared length is only a hint with a compressed body.
    if (length) body.bytes.reserve(static_cast<std::size_t>(length));
    bool too_large = false;
    bool ok = reader([&](const char* data, std::size_t n) {
        // The bytes held never exceed cap, so the subtraction cannot wrap, as adding n to the size
        // could. With a cap of 10 and 8 bytes held, a piece of 3 is refused whole.
        if (n > cap - body.bytes.size()) {
            too_large = true;
            return false;
        }
        body.bytes.append(data, n);
        return true;
    });
    if (!ok) {
        body.bytes = std::string();
        auto limit = BridgeServer::request_limit_hit();
        // Our own cap is asked first, since stopping the reader from the receiver also looks like
        // a failed read. A failure that no limit explains is answered with 400.
        body.status = too_large || limit == BridgeStream::Limit::Bytes ? 413
                      : limit == BridgeStream::Limit::Time             ? 408
                                                                       : 400;
        return body;
    }
    BridgeServer::body_consumed();
    return body;
}

}  // namespace tavro
