/*
 * Decodes a zlib stream through a 16 KiB stack buffer in one loop that refills the input and
 * drains the output, giving up as soon as the result would pass the caller's cap.
 */
#include "support/zlib/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace tavro::zlib {

namespace {
struct Stream {
    z_stream z{};
    bool open = false;
    ~Stream() {
        if (open) inflateEnd(&z);
    }
};
}  // namespace

std::optional<std::string> inflate_bounded(std::string_view compressed, std::size_t max_output) {
    Stream s;
    if (inflateInit(&s.z) != Z_OK) return std::nullopt;
    // Set only once inflateInit succeeded, so every later return frees zlib's state through the
    // destructor.
    s.open = true;
    std::string out;
    const auto* next_in = reinterpret_cast<const Bytef*>(compressed.data());
    std::size_t left_in = compressed.size();
    char buf[16384];
    for (;;) {
        // zlib counts in uInt; feed large inputs in pieces.
        if (s.z.avail_in == 0 && left_in > 0) {
            const auto piece = static_cast<uInt>(std::min<std::size_t>(left_in, UINT_MAX));
            s.z.next_in = const_cast<Bytef*>(next_in);
            s.z.avail_in = piece;
            next_in += piece;
            left_in -= piece;
        }
        s.z.next_out = reinterpret_cast<Bytef*>(buf);
        s.z.avail_out = sizeof buf;
        const int rc = inflate(&s.z, Z_NO_FLUSH);
        const std::size_t produced = sizeof buf - s.z.avail_out;
        // Tested before the append, so out never grows past max_output.
        if (out.size() + produced > max_output) return std::nullopt;
        out.append(buf, produced);
        if (rc == Z_STREAM_END) return out;
        // Each round offers an empty output buffer, so no progress here means missing input; empty
        // input ends here too.
        if (rc == Z_BUF_ERROR && s.z.avail_in == 0 && left_in == 0)
            return std::nullopt;  // cut short
        if (rc != Z_OK && rc != Z_BUF_ERROR) return std::nullopt;
    }
}

}  // namespace tavro::zlib
