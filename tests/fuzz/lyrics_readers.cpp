// Feeds arbitrary bytes to every lyric reader and to the whole payload: through the engine (with
// a cipher that passes the bytes on, so hexadecimal input reaches the inflate and the QRC
// reader) up to the serialised payload, to each reader alone on the text as given (carriage
// returns included), and to the inflate itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json_writer.h"
#include "music/lyrics/eslrc_preparation.h"
#include "music/lyrics/format_line_conversion.h"
#include "music/lyrics/lrc_reader.h"
#include "music/lyrics/lyric_format_parser.h"
#include "music/lyrics/lyrics_engine.h"
#include "music/lyrics/ttml_reader.h"
#include "support/zlib/inflate.h"

namespace {
using namespace tavro::lyrics;

void read_all(std::string_view text) {
    const QrcDecoder decoder = [](std::string_view hex) {
        return qrc_lyric_decode(hex, [](std::string_view e) { return std::string(e); });
    };
    (void)read_lyric_lines(text, decoder);
    (void)tavro::to_json_text(build_lyrics_payload(std::string(text), decoder));
    (void)parse_lrc_lyrics(text);
    (void)parse_ttml_lyrics(text);
    (void)convert_format_lines(lyric_parse_qrc(text), LyricSourceFormat::Qrc);
    (void)convert_format_lines(lyric_parse_yrc(text), LyricSourceFormat::Yrc);
    (void)convert_format_lines(lyric_parse_lys(text), LyricSourceFormat::Lys);
    (void)convert_format_lines(lyric_parse_lrc(text), LyricSourceFormat::Eslrc);
    (void)prepare_eslrc_lines(text);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    read_all(bytes);
    if (auto inflated = tavro::zlib::inflate_bounded(bytes, 1u << 20)) read_all(*inflated);
    return 0;
}
