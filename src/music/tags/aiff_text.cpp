/*
 * Collects the text chunks of an AIFF file into one tag, walking the chunks that follow the
 * 12-byte FORM header. A chunk cut short ends the walk, and the items found before it are kept.
 */
#include "music/tags/aiff_text.h"

#include <cstdint>

#include "music/tags/byte_source.h"
#include "music/tags/generic_keys.h"
#include "music/tags/info_text.h"

namespace tavro::tags {

std::optional<Tag> read_aiff_text_chunks(ByteSource& src) {
    if (!src.seek(0)) return std::nullopt;
    char head[12];
    if (src.read_exact(head, 12) != ReadStatus::Ok || std::string_view(head, 4) != "FORM") {
        return std::nullopt;
    }
    Tag tag;
    tag.type = TagType::AiffText;
    for (;;) {
        char chunk[8];
        if (src.read_exact(chunk, 8) != ReadStatus::Ok) break;
        const auto* u = reinterpret_cast<const unsigned char*>(chunk + 4);
        // Chunk sizes are big-endian: the bytes 0, 0, 1, 2 give 258.
        const std::uint64_t size =
            std::uint64_t(u[0]) << 24 | std::uint64_t(u[1]) << 16 | std::uint64_t(u[2]) << 8 | u[3];
        const std::string_view id(chunk, 4);
        if (id == "NAME" || id == "AUTH" || id == "ANNO" || id == "(c) ") {
            auto body = read_chunk_bytes(src, size);
            if (!body) break;
            if (auto text = decode_info_value(*body)) {
                tag.items.push_back(make_item(TagType::AiffText, id, std::move(*text)));
            }
        } else if (!skip_chunk_bytes(src, size)) {
            break;
        }
        // Chunks are padded to an even length: a size of 5 takes up 6 bytes, and without the skip
        // the next header would be read one byte early.
        if ((size & 1) && !skip_chunk_bytes(src, 1)) break;
    }
    if (tag.items.empty()) return std::nullopt;
    return tag;
}

}  // namespace tavro::tags
