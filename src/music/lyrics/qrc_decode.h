#pragma once
// Encrypted QRC: hexadecimal text that decrypts to a zlib stream of QRC text. No cipher is
// built in (none is published for this form), so the default decoder yields the empty text,
// which leaves no candidate; a cipher can be handed in.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::lyrics {

// Decrypts the bytes behind the hexadecimal text into the compressed stream, or nothing.
using QrcCipher = std::function<std::optional<std::string>(std::string_view encrypted)>;
// Hexadecimal text to plain QRC text; never fails, possibly empty.
using QrcDecoder = std::function<std::string(std::string_view hex)>;

// The most text one encrypted lyric may inflate to; more gives the empty text.
inline constexpr std::size_t kMaxQrcTextBytes = 8u << 20;

// The bytes of an even run of hexadecimal digits; nothing for anything else.
std::optional<std::string> decode_hex(std::string_view hex);

// hex -> bytes -> cipher -> bounded inflate -> UTF-8 text (invalid bytes replaced).
std::string qrc_lyric_decode(std::string_view hex, const QrcCipher& cipher);
// With no cipher: always the empty text.
std::string qrc_lyric_decode(std::string_view hex);

}  // namespace tavro::lyrics
