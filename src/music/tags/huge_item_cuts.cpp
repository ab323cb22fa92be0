/*
 * Finds oversized items in a file's tags and lists the cuts that hide them, so that a reader shown
 * the file with the cuts applied does not load them. Each format has its own walker: ID3v2 frames
 * become tiny stubs, FLAC pictures become empty padding blocks and MP4 covers vanish. Where the
 * tag or the enclosing atoms store a size, another cut rewrites it to match. The source itself is
 * only read, and a structure that a walker does not understand ends its walk.
 */
#include "music/tags/huge_item_cuts.h"

#include <cstring>
#include <optional>

#include "music/tags/large_reads.h"

namespace tavro::tags {

namespace {

using Bytes = const unsigned char*;

bool read_at(ByteSource& src, std::uint64_t at, char* out, std::size_t n) {
    // The bounds are tested by subtraction, so an offset computed from a damaged size cannot wrap
    // round and pass.
    return at <= src.size() && n <= src.size() - at && src.seek(at) &&
           src.read_exact(out, n) == ReadStatus::Ok;
}

std::uint32_t be32(const char* b) {
    auto u = reinterpret_cast<Bytes>(b);
    return std::uint32_t{u[0]} << 24 | std::uint32_t{u[1]} << 16 | std::uint32_t{u[2]} << 8 | u[3];
}

std::optional<std::uint32_t> syncsafe(const char* b) {
    auto u = reinterpret_cast<Bytes>(b);
    // A syncsafe byte has its top bit clear; one that does not shows the field is not such a
    // number.
    if ((u[0] | u[1] | u[2] | u[3]) & 0x80) return std::nullopt;
    return std::uint32_t{u[0]} << 21 | std::uint32_t{u[1]} << 14 | std::uint32_t{u[2]} << 7 | u[3];
}

std::string syncsafe_bytes(std::uint32_t v) {
    return {static_cast<char>(v >> 21 & 0x7f), static_cast<char>(v >> 14 & 0x7f),
            static_cast<char>(v >> 7 & 0x7f), static_cast<char>(v & 0x7f)};
}

std::string be32_bytes(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

bool frame_id(const char* b) {
    for (int i = 0; i < 4; ++i) {
        if (!((b[i] >= 'A' && b[i] <= 'Z') || (b[i] >= '0' && b[i] <= '9'))) return false;
    }
    return true;
}

// Whether a frame ending at `at` is followed by the tag's end, its padding or another frame.
bool frame_follows(ByteSource& src, std::uint64_t at, std::uint64_t end) {
    // A frame may end exactly at the tag's end, but one that runs past it is refused below.
    if (at == end) return true;
    char b[4];
    if (at > end || end - at < 4 || !read_at(src, at, b, 4)) return false;
    return b[0] == 0 || frame_id(b);
}

std::vector<FileCut> id3v2_cuts(ByteSource& src, bool read_pictures) {
    char h[10];
    if (!read_at(src, 0, h, sizeof h) || std::memcmp(h, "ID3", 3) != 0) return {};
    const int version = h[3];
    // Unsynchronisation, an extended header or a footer: the frames are not walked here.
    if ((version != 3 && version != 4) || (static_cast<unsigned char>(h[5]) & 0xd0)) return {};
    const auto size = syncsafe(h + 6);
    // A tag no larger than the limit cannot hold an item above it, so its frames need not be
    // walked.
    if (!size || *size <= kLargestDecodedItem) return {};
    const std::uint64_t end = 10 + std::uint64_t{*size};
    std::vector<FileCut> cuts;
    std::uint64_t removed = 0;
    for (std::uint64_t pos = 10; pos + 10 <= end;) {
        char f[10];
        if (!read_at(src, pos, f, sizeof f) || f[0] == 0 || !frame_id(f)) break;
        std::uint64_t length = be32(f + 4);
        if (version == 4) {
            // Some writers put plain sizes in version 4 frames; TagLib may read either, so a
            // frame is only passed when the two readings cannot be confused.
            const auto safe = syncsafe(f + 4);
            if (!safe) break;
            // The bytes 00 00 02 00 mean 256 as syncsafe and 512 as a plain number. The first is
            // accepted only if something valid follows at 256 and nothing valid at 512. Sizes
            // under 128 read the same both ways.
            if (*safe != length && (!frame_follows(src, pos + 10 + *safe, end) ||
                                    frame_follows(src, pos + 10 + length, end))) {
                break;
            }
            length = *safe;
        }
        // A frame that claims more than the tag has left ends the walk; cuts found before it are
        // still used.
        if (length > end - pos - 10) break;
        const bool picture = std::memcmp(f, "APIC", 4) == 0;
        if (length > kLargestDecodedItem && !(read_pictures && picture)) {
            // One byte, marked encrypted: TagLib keeps such a frame undecoded.
            std::string stub(f, 4);
            // A size of 1 has the same bytes in both versions, so one encoding serves for the
            // stub.
            stub += be32_bytes(1);
            stub += '\0';
            // The encryption flag sits at a different bit of the second flag byte in version 4
            // than in version 3.
            stub += static_cast<char>(version == 4 ? 0x04 : 0x40);
            stub += '\0';
            // The stub is 11 bytes long, so a frame with 5000000 bytes of content removes 5000010
            // - 11 = 4999999.
            removed += 10 + length - stub.size();
            cuts.push_back(FileCut{pos, 10 + length, std::move(stub)});
        }
        pos += 10 + length;
    }
    if (cuts.empty()) return {};
    // The tag size at offset 6 must shrink by what the stubs saved, or the tag would seem to reach
    // into the audio. It is put first because it lies before all the frames, which keeps the cuts
    // in file order.
    cuts.insert(cuts.begin(),
                FileCut{6, 4, syncsafe_bytes(static_cast<std::uint32_t>(*size - removed))});
    return cuts;
}

std::vector<FileCut> flac_picture_cuts(ByteSource& src) {
    char b[4];
    // The marker must be at offset 0, so a FLAC file that starts with an ID3v2 tag gets no cuts.
    if (!read_at(src, 0, b, 4) || std::memcmp(b, "fLaC", 4) != 0) return {};
    std::vector<FileCut> cuts;
    for (std::uint64_t pos = 4;;) {
        // A walk that cannot reach its next header drops the cuts already found.
        if (!read_at(src, pos, b, 4)) return {};
        const auto u = reinterpret_cast<Bytes>(b);
        const bool last = u[0] & 0x80;
        const std::uint64_t length = std::uint64_t{u[1]} << 16 | std::uint64_t{u[2]} << 8 | u[3];
        // Type 6 is a picture. Its replacement keeps the last-block flag, without which a reader
        // would go on to take audio for another block.
        if ((u[0] & 0x7f) == 6 && length > kLargeReadAllowance) {
            // An empty padding block in its place.
            cuts.push_back(
                FileCut{pos, 4 + length, {static_cast<char>(last ? 0x81 : 0x01), 0, 0, 0}});
        }
        pos += 4 + length;
        if (last) break;
        if (pos > src.size()) return {};
    }
    return cuts;
}

struct Atom {
    std::uint64_t at = 0;
    std::uint64_t size = 0;
};

// The first child named `name` among the atoms in [from, end); 32-bit sizes only.
std::optional<Atom> find_atom(ByteSource& src, std::uint64_t from, std::uint64_t end,
                              const char* name) {
    for (std::uint64_t pos = from; pos + 8 <= end;) {
        char h[8];
        if (!read_at(src, pos, h, sizeof h)) return std::nullopt;
        const std::uint64_t size = be32(h);
        // Sizes 0 (to the end of the file) and 1 (a 64-bit size follows) also fall below 8 and end
        // the search. The minimum guarantees that pos moves forward on each pass.
        if (size < 8 || size > end - pos) return std::nullopt;
        if (std::memcmp(h + 4, name, 4) == 0) return Atom{pos, size};
        pos += size;
    }
    return std::nullopt;
}

std::vector<FileCut> mp4_cover_cuts(ByteSource& src) {
    const auto moov = find_atom(src, 0, src.size(), "moov");
    if (!moov) return {};
    const auto udta = find_atom(src, moov->at + 8, moov->at + moov->size, "udta");
    if (!udta) return {};
    const auto meta = find_atom(src, udta->at + 8, udta->at + udta->size, "meta");
    if (!meta) return {};
    // The children of meta start 12 bytes in, as its 8-byte header is followed by 4 bytes of
    // version and flags.
    const auto ilst = find_atom(src, meta->at + 12, meta->at + meta->size, "ilst");
    if (!ilst) return {};
    std::vector<FileCut> covers;
    std::uint64_t removed = 0;
    const std::uint64_t end = ilst->at + ilst->size;
    for (std::uint64_t pos = ilst->at + 8; pos < end;) {
        const auto item = find_atom(src, pos, end, "covr");
        if (!item) break;
        // Smaller covers stay in place, and the search goes on after each one.
        if (item->size > kLargeReadAllowance) {
            covers.push_back(FileCut{item->at, item->size, {}});
            removed += item->size;
        }
        pos = item->at + item->size;
    }
    if (covers.empty()) return {};
    std::vector<FileCut> cuts;
    // The four atoms are nested, so each loses the same total: with 8000000 removed, an ilst of
    // 9000000 is rewritten as 1000000. Outer atoms start first and the covers lie inside ilst, so
    // this order is also file order.
    for (const Atom& a : {*moov, *udta, *meta, *ilst}) {
        cuts.push_back(FileCut{a.at, 4, be32_bytes(static_cast<std::uint32_t>(a.size - removed))});
    }
    cuts.insert(cuts.end(), covers.begin(), covers.end());
    return cuts;
}

}  // namespace

std::vector<FileCut> huge_item_cuts(ByteSource& src, FileType type, bool read_pictures) {
    std::vector<FileCut> cuts;
    // Nothing to cut in an ordinary file, and nothing read to learn that.
    if (src.size() <= kLargeReadAllowance) return cuts;
    // This walker also runs when pictures are wanted, since it cuts other huge frames too; the
    // next two cut nothing but pictures.
    if (type == FileType::MPEG) cuts = id3v2_cuts(src, read_pictures);
    if (type == FileType::FLAC && !read_pictures) cuts = flac_picture_cuts(src);
    if (type == FileType::MP4 && !read_pictures) cuts = mp4_cover_cuts(src);
    // The walkers leave the position anywhere, so the source is rewound for its next reader.
    src.seek(0);
    return cuts;
}

std::vector<FileCut> huge_item_cuts(const std::string& path, FileType type, bool read_pictures) {
    auto src = FileSource::open(path);
    // A file that cannot be opened gives the same empty list as one with nothing to cut.
    if (!src) return {};
    return huge_item_cuts(*src, type, read_pictures);
}

}  // namespace tavro::tags
