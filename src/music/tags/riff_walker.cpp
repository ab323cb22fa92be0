/*
 * Walks the chunks of a WAVE file in file order and hands tag data to the visitor's callbacks as
 * it meets it. walk_riff_wave first steps over a leading ID3v2 block, then checks the RIFF/WAVE
 * header, then goes from chunk to chunk until the source ends. INFO lists pass through
 * read_info_list and arrive as a finished Tag, while ID3 data is passed on as raw bytes for the
 * caller to parse. The size in the RIFF header is not used to bound the walk.
 */
#include "music/tags/riff_walker.h"

#include <cstdint>
#include <cstring>

#include "base/utf8.h"
#include "music/tags/generic_keys.h"
#include "music/tags/info_text.h"
#include "support/icu/legacy_decoder.h"

namespace tavro::tags {

namespace {

// The bytes are read as unsigned, since a plain char of 0x80 or more could be negative and spill
// its sign into the higher bytes. 10 02 00 00 (hex) gives 528.
std::uint32_t le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 |
           std::uint32_t(u[3]) << 24;
}

// Makes any id valid UTF-8: if the id as a whole is not, each byte outside ASCII becomes U+FFFD
// and the ASCII ones stay.
std::string id_text(std::string_view id) {
    if (is_valid_utf8(id)) return std::string(id);
    std::string out;
    for (unsigned char c : id)
        out += c < 0x80 ? std::string(1, static_cast<char>(c)) : "\xEF\xBF\xBD";
    return out;
}

}  // namespace

Tag read_info_list(std::string_view body) {
    Tag tag;
    tag.type = TagType::RiffInfo;
    // Skips the four bytes "INFO" that open the body.
    std::uint64_t pos = 4;
    const std::uint64_t len = body.size();
    while (pos + 8 <= len) {
        std::string_view id = body.substr(pos, 4);
        std::uint64_t size = le32(body.data() + pos + 4);
        // The sum is 64-bit, so a size near the 32-bit limit cannot wrap past this test. A value
        // running over the end stops the list, and the items before it are kept.
        if (pos + 8 + size > len) break;
        if (auto text = decode_info_value(body.substr(pos + 8, size))) {
            tag.items.push_back(make_item(TagType::RiffInfo, id_text(id), std::move(*text)));
        }
        // Values of odd size are followed by a pad byte: size 5 moves on by 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    return tag;
}

RiffWalk walk_riff_wave(ByteSource& src, const RiffVisitor& visit) {
    RiffWalk walk;
    char head[12];
    std::uint64_t offset = 0;
    switch (src.read_exact(head, 10)) {
        case ReadStatus::Error:
            walk.failed = true;
            return walk;
        case ReadStatus::End:
            break;
        case ReadStatus::Ok:
            if (std::memcmp(head, "ID3", 3) == 0) {
                const auto* u = reinterpret_cast<const unsigned char*>(head);
                // The ID3v2 size holds 7 bits per byte and leaves out the 10-byte header. Size
                // bytes 0, 0, 2, 1 give 2 * 128 + 1 + 10 = 267, where the RIFF header should
                // begin.
                offset = (std::uint64_t(u[6]) << 21) + (std::uint64_t(u[7]) << 14) +
                         (std::uint64_t(u[8]) << 7) + u[9] + 10;
                // Back to the start, because the visitor is given the block with its header.
                if (!src.seek(0)) return walk.failed = true, walk;
                auto block = read_chunk_bytes(src, offset);
                if (block) {
                    walk.found_tag_chunks = true;
                    if (visit.leading_id3) visit.leading_id3(*block);
                }
            }
            break;
    }
    if (!src.seek(offset)) return walk.failed = true, walk;
    switch (src.read_exact(head, 12)) {
        case ReadStatus::Error:
            walk.failed = true;
            return walk;
        case ReadStatus::End:
            return walk;
        case ReadStatus::Ok:
            break;
    }
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return walk;
    walk.riff_at_start = offset == 0;
    for (;;) {
        char chunk[8];
        ReadStatus st = src.read_exact(chunk, 8);
        if (st == ReadStatus::End) break;
        if (st == ReadStatus::Error) return walk.failed = true, walk;
        const std::string_view id(chunk, 4);
        const std::uint64_t size = le32(chunk + 4);
        if (id == "LIST") {
            auto body = read_chunk_bytes(src, size);
            if (!body) break;
            if (body->size() >= 4 && body->compare(0, 4, "INFO") == 0) {
                Tag tag = read_info_list(*body);
                if (!tag.items.empty()) {
                    walk.found_tag_chunks = true;
                    if (visit.info) visit.info(std::move(tag));
                }
            }
        } else if (id == "id3 " || id == "ID3 ") {
            auto body = read_chunk_bytes(src, size);
            if (!body) break;
            walk.found_tag_chunks = true;
            if (visit.id3_chunk) visit.id3_chunk(*body);
        } else if (!skip_chunk_bytes(src, size)) {
            break;
        }
        // The pad byte is not part of the chunk's size; without this step the next header would be
        // read one byte early.
        if ((size & 1) && !skip_chunk_bytes(src, 1)) break;
    }
    return walk;
}

}  // namespace tavro::tags
