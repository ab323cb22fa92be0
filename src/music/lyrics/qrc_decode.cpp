#include "music/lyrics/qrc_decode.h"

#include "base/utf8.h"
#include "support/zlib/inflate.h"

namespace tavro::lyrics {

namespace {
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<std::string> decode_hex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hex_value(hex[i]), lo = hex_value(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

std::string qrc_lyric_decode(std::string_view hex, const QrcCipher& cipher) {
    if (!cipher) return {};
    const auto encrypted = decode_hex(hex);
    if (!encrypted) return {};
    const auto compressed = cipher(*encrypted);
    if (!compressed) return {};
    const auto text = zlib::inflate_bounded(*compressed, kMaxQrcTextBytes);
    if (!text) return {};
    return to_valid_utf8(*text);
}

std::string qrc_lyric_decode(std::string_view hex) {
    return qrc_lyric_decode(hex, QrcCipher());
}

}  // namespace tavro::lyrics
