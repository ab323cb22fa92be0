/*
 * Reads and writes the Vorbis comment block, a run of texts each preceded by a 32-bit
 * little-endian length. parse_vorbis_comment_block gives key and value pairs for display, whereas
 * split_vorbis_comment_block and join_vorbis_comment_block keep every byte, so splitting and
 * joining an unchanged block gives the same bytes back. The last two functions find the block
 * inside a FLAC file or an Ogg packet.
 */
#include "music/tags/vorbis_comment_block.h"

#include <cstdint>

#include "music/tags/byte_source.h"
#include "music/tags/large_reads.h"

namespace tavro::tags {

namespace {
std::uint32_t le32(const char* p) {
    // Plain char may be signed, and bytes from 0x80 up would then spoil the sum. The bytes 2C 01
    // 00 00 give 300.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 |
           std::uint32_t(u[3]) << 24;
}
}  // namespace

std::optional<std::vector<std::pair<std::string, std::string>>> parse_vorbis_comment_block(
    std::string_view block) {
    // Held in 64 bits so that adding a 32-bit length cannot wrap around in the bounds checks.
    std::uint64_t pos = 0;
    auto read_len = [&](std::uint64_t& out) {
        if (pos + 4 > block.size()) return false;
        out = le32(block.data() + pos);
        pos += 4;
        return true;
    };
    std::uint64_t vendor = 0, count = 0;
    if (!read_len(vendor) || pos + vendor > block.size()) return std::nullopt;
    pos += vendor;
    if (!read_len(count)) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> out;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t len = 0;
        // One bad length makes every later position meaningless, so the whole block is refused,
        // including entries already read.
        if (!read_len(len) || pos + len > block.size()) return std::nullopt;
        std::string_view entry = block.substr(pos, len);
        pos += len;
        // The position has already moved past the entry, so skipping it leaves the next one
        // aligned.
        if (len > kLargestDecodedItem) continue;
        auto eq = entry.find('=');
        // Entries without '=' or with an empty key are dropped. Only the first '=' divides:
        // "A=b=c" gives "A" and "b=c", and "A=" gives an empty value.
        if (eq == std::string_view::npos || eq == 0) continue;
        out.emplace_back(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    return out;
}

std::optional<VorbisCommentList> split_vorbis_comment_block(std::string_view block) {
    std::uint64_t pos = 0;
    auto read_text = [&](std::string& out) {
        if (pos + 4 > block.size()) return false;
        const std::uint64_t len = le32(block.data() + pos);
        pos += 4;
        if (pos + len > block.size()) return false;
        out.assign(block.substr(pos, len));
        pos += len;
        return true;
    };
    VorbisCommentList list;
    if (!read_text(list.vendor) || pos + 4 > block.size()) return std::nullopt;
    const std::uint64_t count = le32(block.data() + pos);
    pos += 4;
    // Each entry takes 4 bytes at least: a count beyond that is not believed.
    if (count > (block.size() - pos) / 4) return std::nullopt;
    // The check above bounds this allocation by the block's size: 40 bytes left allow at most 10
    // entries.
    list.entries.resize(count);
    for (auto& entry : list.entries) {
        if (!read_text(entry)) return std::nullopt;
    }
    list.tail.assign(block.substr(pos));
    return list;
}

std::optional<std::string> join_vorbis_comment_block(const VorbisCommentList& list) {
    std::string out;
    auto put32 = [&](std::uint64_t v) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto put_text = [&](const std::string& text) {
        // A longer text would have its length cut to 32 bits and make the block unreadable.
        if (text.size() > UINT32_MAX) return false;
        put32(text.size());
        out += text;
        return true;
    };
    if (!put_text(list.vendor) || list.entries.size() > UINT32_MAX) return std::nullopt;
    put32(list.entries.size());
    for (const auto& entry : list.entries) {
        if (!put_text(entry)) return std::nullopt;
    }
    out += list.tail;
    return out;
}

std::optional<std::string> read_flac_comment_block(ByteSource& src) {
    if (!src.seek(0)) return std::nullopt;
    char head[10];
    if (src.read_exact(head, 10) != ReadStatus::Ok) return std::nullopt;
    std::uint64_t start = 0;
    if (std::string_view(head, 3) == "ID3") {
        const auto* u = reinterpret_cast<const unsigned char*>(head);
        // The tag size has 7 bits in each byte and leaves out the 10-byte header: 00 00 02 01 is
        // 257, so the stream starts at 267.
        start = (std::uint64_t(u[6]) << 21) + (std::uint64_t(u[7]) << 14) +
                (std::uint64_t(u[8]) << 7) + u[9] + 10;
        if (u[5] & 0x10) start += 10;  // footer
    }
    if (!src.seek(start) || src.read_exact(head, 4) != ReadStatus::Ok ||
        std::string_view(head, 4) != "fLaC") {
        return std::nullopt;
    }
    for (;;) {
        char block[4];
        if (src.read_exact(block, 4) != ReadStatus::Ok) return std::nullopt;
        const auto* u = reinterpret_cast<const unsigned char*>(block);
        const bool last = u[0] & 0x80;
        const unsigned type = u[0] & 0x7F;
        const std::uint64_t len = std::uint64_t(u[1]) << 16 | std::uint64_t(u[2]) << 8 | u[3];
        // Tested before the last-block flag, since the comment block may itself be the last one.
        if (type == 4) return read_chunk_bytes(src, len);
        if (last || type == 127 || !skip_chunk_bytes(src, len)) return std::nullopt;
    }
}

std::optional<std::string_view> ogg_comment_block(std::string_view p, FileType type) {
    switch (type) {
        case FileType::Vorbis:
            // A packet shorter than the signature fails the comparison, so the substr after it
            // stays in range. Speex has no signature, and its packet is the block itself.
            if (p.substr(0, 7) != "\x03vorbis") return std::nullopt;
            return p.substr(7);
        case FileType::Opus:
            if (p.substr(0, 8) != "OpusTags") return std::nullopt;
            return p.substr(8);
        case FileType::Speex:
            return p;
        default:
            return std::nullopt;
    }
}

}  // namespace tavro::tags
