/*
 * Walks the metadata blocks of a FLAC file and builds a replacement for them with new Vorbis
 * comments. read_flac_metadata records where each block's content lies; render_flac_metadata then
 * reads those contents again from the same stream, so the file must not change between the two
 * calls. The result is returned as bytes and nothing is written here. It covers the range from
 * start to end, without the "fLaC" marker.
 */
#include "music/tags/flac_metadata_writer.h"

#include <algorithm>

namespace tavro::tags {

namespace {

// A block header stores the length in three bytes, so this is the largest that put_header can
// express.
constexpr std::uint64_t kMaxBlock = (1u << 24) - 1;
constexpr std::uint64_t kPreferredPadding = 1024;
// Kept padding larger than this (1% of the file, within 4 KiB .. 1 MiB) is given back.
constexpr std::uint64_t kMinPaddingLimit = 4096;
constexpr std::uint64_t kMaxPaddingLimit = 1 << 20;

std::optional<std::string> read_at(TagLib::IOStream& s, std::uint64_t at, std::uint64_t n) {
    s.seek(static_cast<long>(at));
    TagLib::ByteVector v = s.readBlock(static_cast<unsigned long>(n));
    // A short read counts as a failure, so callers never work on part of a block.
    if (v.size() != n) return std::nullopt;
    return std::string(v.data(), v.size());
}

void put_header(std::string& out, bool last, unsigned type, std::uint64_t length) {
    // The top bit marks the last block and the rest is the type: a last comment block of 300 bytes
    // gets the header 84 00 01 2C.
    out += static_cast<char>((last ? 0x80 : 0) | type);
    out += static_cast<char>((length >> 16) & 0xFF);
    out += static_cast<char>((length >> 8) & 0xFF);
    out += static_cast<char>(length & 0xFF);
}

}  // namespace

std::optional<FlacMetadata> read_flac_metadata(TagLib::IOStream& s) {
    const auto size = static_cast<std::uint64_t>(s.length());
    auto head = read_at(s, 0, 10);
    if (!head) return std::nullopt;
    std::uint64_t at = 0;
    if (head->starts_with("ID3")) {
        const auto* u = reinterpret_cast<const unsigned char*>(head->data());
        at = (std::uint64_t(u[6] & 0x7F) << 21) + (std::uint64_t(u[7] & 0x7F) << 14) +
             (std::uint64_t(u[8] & 0x7F) << 7) + (u[9] & 0x7F) + 10;
        if (u[5] & 0x10) at += 10;  // footer
    }
    // An empty optional is unequal to the text, so a failed read is refused here too.
    if (read_at(s, at, 4) != "fLaC") return std::nullopt;
    FlacMetadata m;
    m.start = at + 4;
    for (at = m.start;;) {
        auto header = read_at(s, at, 4);
        if (!header) return std::nullopt;
        const auto* u = reinterpret_cast<const unsigned char*>(header->data());
        const unsigned type = u[0] & 0x7F;
        const std::uint32_t length = std::uint32_t(u[1]) << 16 | std::uint32_t(u[2]) << 8 | u[3];
        // Type 127 is invalid in FLAC, and a block must end within the file; either failure
        // rejects the whole walk.
        if (type == 127 || at + 4 + length > size) return std::nullopt;
        m.blocks.push_back({type, at + 4, length});
        at += 4 + length;
        if (u[0] & 0x80) break;
    }
    m.end = at;
    return m;
}

std::optional<std::string> render_flac_metadata(TagLib::IOStream& s, const FlacMetadata& m,
                                                std::string_view comments) {
    if (comments.size() > kMaxBlock) return std::nullopt;
    struct Piece {
        unsigned type;
        std::string content;
    };
    std::vector<Piece> pieces;
    bool placed = false;
    for (const FlacBlock& b : m.blocks) {
        // Old padding is dropped wherever it stood, and its space is counted again in room below.
        if (b.type == kFlacPadding) continue;
        // Only the first comment block is replaced; a later one is copied like any other block.
        if (b.type == kFlacVorbisComment && !placed) {
            pieces.push_back({b.type, std::string(comments)});
            placed = true;
            continue;
        }
        auto content = read_at(s, b.at, b.length);
        if (!content) return std::nullopt;
        pieces.push_back({b.type, std::move(*content)});
    }
    if (!placed) {
        // After STREAMINFO, which must come first.
        auto where = pieces.empty() ? pieces.end() : pieces.begin() + 1;
        pieces.insert(where, Piece{kFlacVorbisComment, std::string(comments)});
    }
    std::uint64_t needed = 0;
    for (const auto& p : pieces) needed += 4 + p.content.size();

    const std::uint64_t room = m.end - m.start;
    // One percent of a 100000-byte file is 1000, which is raised to 4096; a 200 MB file is held to
    // 1 MiB.
    const std::uint64_t limit = std::clamp<std::uint64_t>(
        static_cast<std::uint64_t>(s.length()) / 100, kMinPaddingLimit, kMaxPaddingLimit);
    // None: the blocks fill the old room exactly.
    std::optional<std::uint64_t> padding = kPreferredPadding;
    // With a room of 5000 and 3000 needed, padding is 5000 - 3000 - 4 = 1996 and the size stays
    // the same. If only 1 to 3 bytes are spare, a padding header does not fit, so the default of
    // 1024 is kept and the metadata grows.
    if (room == needed) {
        padding.reset();
    } else if (room >= needed + 4 && room - needed - 4 <= limit) {
        padding = room - needed - 4;
    }
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Exactly one block may carry the last flag: the final piece when there is no padding,
        // otherwise the padding block.
        put_header(out, !padding && i + 1 == pieces.size(), pieces[i].type,
                   pieces[i].content.size());
        out += pieces[i].content;
    }
    if (padding) {
        put_header(out, true, kFlacPadding, *padding);
        out.append(*padding, '\0');
    }
    return out;
}

}  // namespace tavro::tags
