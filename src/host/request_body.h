#pragma once
// Request bodies of the bridge, read through cpp-httplib's content reader and counted as they
// arrive: no transfer form (length, chunked, compressed) passes the cap.
#include <cstddef>
#include <string>

#include <httplib.h>

namespace tavro {

struct RequestBody {
    std::string bytes;
    int status = 200;  // 200: read whole; else the status to answer (400, 413, 415)
};

// Whether the request says it carries a body (a length above 0, or a transfer coding).
bool request_has_body(const httplib::Request& req);

// Reads the whole body, never holding more than `cap` bytes. A request without a length and
// without a transfer coding has an empty body.
RequestBody read_request_body(const httplib::Request& req, const httplib::ContentReader& reader,
                              std::size_t cap);

}  // namespace tavro
