/*
 * Streams the header packets out of an Ogg file's pages, keeping comment entries up to a size
 * limit and decoding pictures on the way, then works out length and bitrate. PacketReader hides
 * page and segment borders; callers rewind the source, then take packets in file order with
 * begin_packet, reads or skips, and end_packet. In the entry code false means the packet or file
 * ran out, while a malformed picture is passed over with true, so the next entry can still be
 * read. ogg_properties relies on the identification bytes and packet sizes gathered by
 * read_ogg_headers.
 */
#include "music/tags/ogg_headers.h"

#include <algorithm>
#include <cstring>

#include "music/tags/large_reads.h"

namespace tavro::tags {

namespace {

std::uint32_t le32(const unsigned char* u) {
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 |
           std::uint32_t(u[3]) << 24;
}
// Big-endian, for the lengths inside a FLAC picture block; Ogg pages and comment lists use le32.
std::uint32_t be32(const unsigned char* u) {
    return std::uint32_t(u[0]) << 24 | std::uint32_t(u[1]) << 16 | std::uint32_t(u[2]) << 8 |
           std::uint32_t(u[3]);
}
// Built unsigned so the shifts are well defined. Eight 0xFF bytes come out as -1, which
// ogg_properties rejects as a position.
std::int64_t le64(const unsigned char* u) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | u[i];
    return static_cast<std::int64_t>(v);
}

// The packets of the first logical stream, run of segments by run; pages of other streams are
// passed over.
class PacketReader {
  public:
    explicit PacketReader(ByteSource& src) : src_(src) {}

    // Only resets the state and moves nothing: the packet before must have been finished with
    // end_packet, or its unread bytes would count as part of this one.
    void begin_packet() {
        ended_ = false;
        size_ = 0;
    }
    // Exactly n bytes of the current packet; false when it or the file ends first.
    bool read(char* out, std::uint64_t n, bool keep = true) {
        while (n) {
            // An empty run means either the packet's end or more segments to fetch, perhaps from a
            // later page; ended_ tells them apart.
            if (left_ == 0) {
                if (ended_ || !next_segment()) return false;
                continue;
            }
            const std::uint64_t take = std::min<std::uint64_t>(left_, n);
            if (keep) {
                if (src_.read_exact(out, take) != ReadStatus::Ok) return false;
                out += take;
            } else if (!skip_chunk_bytes(src_, take)) {
                return false;
            }
            left_ -= take;
            // Skipped bytes count too, so end_packet can report the whole size however the packet
            // was consumed.
            size_ += take;
            n -= take;
        }
        return true;
    }
    bool skip(std::uint64_t n) { return read(nullptr, n, false); }
    // Passes over the rest of the packet; its whole size, or none when the pages end first.
    std::optional<std::uint64_t> end_packet() {
        for (;;) {
            if (left_ && !skip(left_)) return std::nullopt;
            if (ended_) return size_;
            if (!next_segment()) return std::nullopt;
        }
    }

  private:
    bool next_segment() {
        // A loop, because a page may hold no segments at all.
        while (segment_ == segments_) {
            if (!next_page()) return false;
        }
        // Segments that continue the packet are taken together, so a skip seeks once a page.
        unsigned lace = 255;
        left_ = 0;
        while (segment_ < segments_ && lace == 255) {
            lace = laces_[segment_++];
            left_ += lace;
        }
        // A lace under 255 closes the packet. Laces 255, 255, 10 give a run of 520 bytes and the
        // end; 255, 255 at a page's end give 510 and leave it open; a packet of exactly 255 bytes
        // needs a closing lace of 0.
        ended_ = lace < 255;
        return true;
    }
    bool next_page() {
        for (;;) {
            unsigned char head[27];
            if (src_.read_exact(reinterpret_cast<char*>(head), 27) != ReadStatus::Ok ||
                std::memcmp(head, "OggS", 4) != 0 || head[4] != 0) {
                return false;
            }
            const std::uint32_t serial = le32(head + 14);
            segments_ = head[26];
            if (src_.read_exact(reinterpret_cast<char*>(laces_), segments_) != ReadStatus::Ok)
                return false;
            // The first page met decides which stream is followed.
            if (!have_serial_) serial_ = serial, have_serial_ = true;
            if (serial == serial_) {
                segment_ = 0;
                return true;
            }
            // A page's body is as long as the sum of its laces, so another stream's page is passed
            // over without reading its contents.
            std::uint64_t body = 0;
            for (unsigned i = 0; i < segments_; ++i) body += laces_[i];
            if (!skip_chunk_bytes(src_, body)) return false;
        }
    }

    ByteSource& src_;
    bool have_serial_ = false;
    std::uint32_t serial_ = 0;
    // The segment count is a single byte, so 255 laces always fit.
    unsigned char laces_[255] = {};
    unsigned segments_ = 0;
    unsigned segment_ = 0;
    std::uint64_t left_ = 0;
    // Starts true so that a read before begin_packet fails instead of running into the pages.
    bool ended_ = true;
    std::uint64_t size_ = 0;
};

int base64_value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Base64 in groups of four, from `prefix` and then n bytes of the packet, as TagLib accepts
// it: whole groups, '=' only at the end of the last one. False only when the packet ends;
// `out` is none when the text is not base64.
bool decode_base64(PacketReader& packet, std::string_view prefix, std::uint64_t n,
                   std::optional<std::string>& out) {
    out.reset();
    const std::uint64_t total = prefix.size() + n;
    // Even a text of the wrong length is consumed, leaving the packet at the next entry.
    if (total % 4) return packet.skip(n);
    note_tag_read(total / 4 * 3);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(total / 4 * 3));
    std::string chunk(1 << 16, '\0');
    std::size_t have = prefix.size();
    std::memcpy(chunk.data(), prefix.data(), have);
    std::uint64_t done = 0;
    while (done < total) {
        // The chunk size is a multiple of four, so no group straddles two chunks. In the first
        // round the prefix already fills the front and only the remainder is read.
        const std::uint64_t want = std::min<std::uint64_t>(chunk.size(), total - done);
        if (!packet.read(chunk.data() + have, want - have)) return false;
        done += want;
        have = 0;
        for (std::uint64_t i = 0; i < want; i += 4) {
            const auto* g = reinterpret_cast<const unsigned char*>(chunk.data() + i);
            const bool last = done == total && i + 4 == want;
            int v[4];
            for (int k = 0; k < 4; ++k) v[k] = base64_value(g[k]);
            const bool pad2 = last && g[2] == '=' && g[3] == '=';
            const bool pad1 = last && !pad2 && g[3] == '=';
            // base64_value gives -1 for '=', so padding anywhere but the end of the last group is
            // refused here and the unread rest skipped.
            if (v[0] < 0 || v[1] < 0 || (!pad2 && v[2] < 0) || (!pad1 && !pad2 && v[3] < 0))
                return packet.skip(total - done);
            // "QQ==" has the values 16 and 16: 16 << 2 | 16 >> 4 is 65, the single byte 'A'.
            bytes += static_cast<char>(v[0] << 2 | v[1] >> 4);
            if (pad2) break;
            bytes += static_cast<char>((v[1] & 0xF) << 4 | v[2] >> 2);
            if (pad1) break;
            bytes += static_cast<char>((v[2] & 0x3) << 6 | v[3]);
        }
    }
    out = std::move(bytes);
    return true;
}

// A FLAC picture block, its image moved to the front of the block's own bytes.
std::optional<Picture> picture_block(std::string block) {
    const auto* u = reinterpret_cast<const unsigned char*>(block.data());
    const std::uint64_t size = block.size();
    // 32 bytes are the eight four-byte fields of a block whose strings and image are empty.
    if (size < 32) return std::nullopt;
    Picture p;
    p.picture_type = static_cast<int>(be32(u));
    std::uint64_t pos = 4;
    const std::uint64_t mime_len = be32(u + pos);
    pos += 4;
    // The 24 bytes are the description length, four fields of four bytes and the image length.
    // Sums are 64-bit, so a huge length cannot wrap past the check. With a nine-byte MIME text and
    // no description the image starts at 41.
    if (pos + mime_len + 24 > size) return std::nullopt;
    p.mime_text = block.substr(pos, mime_len);
    p.mime = mime_from_text(p.mime_text);
    pos += mime_len;
    const std::uint64_t desc_len = be32(u + pos);
    pos += 4;
    if (pos + desc_len + 20 > size) return std::nullopt;
    if (desc_len) p.description = block.substr(pos, desc_len);
    pos += desc_len + 16;
    const std::uint64_t data_len = be32(u + pos);
    pos += 4;
    if (pos + data_len > size) return std::nullopt;
    // Cutting the tail first and then erasing the front keeps the image in the same buffer,
    // without a second copy. `u` must not be used after this.
    block.resize(pos + data_len);
    block.erase(0, pos);
    p.data = std::move(block);
    return p;
}

std::string upper(std::string_view s) {
    std::string up(s);
    for (auto& c : up) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return up;
}

// One entry of `len` bytes: kept, a picture, or passed over. False when the packet ends.
bool read_entry(PacketReader& packet, std::uint64_t len, bool read_pictures, OggHeaders& out) {
    static constexpr std::string_view kBlock = "METADATA_BLOCK_PICTURE=";
    static constexpr std::string_view kCoverArt = "COVERART=";
    // 23 bytes are enough to recognise either picture key before deciding whether to hold the
    // entry. For "COVERART=" up to 14 of them already belong to the value and go to decode_base64
    // as its prefix.
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(len, kBlock.size())), '\0');
    if (!packet.read(head.data(), head.size())) return false;
    const std::uint64_t rest = len - head.size();
    const std::string up = upper(head);
    const bool block = up == kBlock;
    const bool cover = up.rfind(kCoverArt, 0) == 0;
    if (block || cover) {
        if (!read_pictures) return packet.skip(rest);
        const std::string_view value =
            std::string_view(head).substr(block ? kBlock.size() : kCoverArt.size());
        std::optional<std::string> bytes;
        if (!decode_base64(packet, value, rest, bytes)) return false;
        if (!bytes) return true;
        if (block) {
            if (auto p = picture_block(std::move(*bytes))) out.pictures.push_back(std::move(*p));
        } else if (!bytes->empty()) {
            Picture p;
            p.data = std::move(*bytes);
            p.mime_text = "image/";
            p.mime = mime_from_text(p.mime_text);
            out.pictures.push_back(std::move(p));
        }
        return true;
    }
    // Checked before the entry is sized, so a huge declared length allocates nothing.
    if (len > kLargestDecodedItem) return packet.skip(rest);
    note_tag_read(len);
    std::string entry = std::move(head);
    entry.resize(static_cast<std::size_t>(len));
    if (!packet.read(entry.data() + (len - rest), rest)) return false;
    // The first '=' splits, so "A=b=c" gives "A" and "b=c". An entry without a key is dropped, yet
    // reading goes on.
    const auto eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) return true;
    out.entries.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    return true;
}

}  // namespace

std::optional<std::uint64_t> ogg_comment_packet_size(ByteSource& src) {
    if (!src.seek(0)) return std::nullopt;
    PacketReader packet(src);
    packet.begin_packet();
    if (!packet.end_packet()) return std::nullopt;
    packet.begin_packet();
    return packet.end_packet();
}

std::optional<OggHeaders> read_ogg_headers(ByteSource& src, FileType type, bool read_pictures) {
    if (!src.seek(0)) return std::nullopt;
    OggHeaders h;
    PacketReader packet(src);
    packet.begin_packet();
    char id[64];
    std::uint64_t id_size = 0;
    while (id_size < sizeof id && packet.read(id + id_size, 1)) ++id_size;
    const auto first = packet.end_packet();
    if (!first) return std::nullopt;
    h.identification.assign(id, id_size);
    h.identification_size = *first;
    const std::string_view magic = type == FileType::Opus ? "OpusTags" : "\x03vorbis";
    const std::string_view id_magic = type == FileType::Opus ? "OpusHead" : "\x01vorbis";
    if (h.identification.rfind(id_magic, 0) != 0) return std::nullopt;

    packet.begin_packet();
    char head[8];
    if (!packet.read(head, magic.size()) || std::string_view(head, magic.size()) != magic)
        return std::nullopt;
    // The list is read as far as its layout holds; what follows a break is passed over.
    unsigned char len[4];
    if (packet.read(reinterpret_cast<char*>(len), 4) && packet.skip(le32(len)) &&
        packet.read(reinterpret_cast<char*>(len), 4)) {
        const std::uint32_t count = le32(len);
        // Nothing is reserved from the count; one larger than the packet holds just ends at the
        // first failed read.
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!packet.read(reinterpret_cast<char*>(len), 4) ||
                !read_entry(packet, le32(len), read_pictures, h)) {
                break;
            }
        }
    }
    // Also passes over whatever a broken list left unread, so the size is whole and the next
    // packet starts in the right place.
    const auto comment = packet.end_packet();
    if (!comment) return std::nullopt;
    h.comment_size = *comment;
    if (type == FileType::Vorbis) {
        packet.begin_packet();
        const auto setup = packet.end_packet();
        if (!setup) return std::nullopt;
        h.setup_size = *setup;
    }
    return h;
}

namespace {

// The granule position of the page at `offset`; none when no page header is there.
std::optional<std::int64_t> granule_at(ByteSource& src, std::uint64_t offset) {
    unsigned char head[27];
    if (!src.seek(offset) || src.read_exact(reinterpret_cast<char*>(head), 27) != ReadStatus::Ok ||
        std::memcmp(head, "OggS", 4) != 0) {
        return std::nullopt;
    }
    return le64(head + 6);
}

// The last page's granule position, found from the end as TagLib finds it.
std::optional<std::int64_t> last_granule(ByteSource& src) {
    constexpr std::uint64_t kWindow = 1 << 16;
    // Three extra bytes let neighbouring windows overlap, so an "OggS" cut by a border is still
    // found. For 200000 bytes the first window starts at 134461 and the next ends at 134464.
    std::string window(kWindow + 3, '\0');
    std::uint64_t end = src.size();
    while (end >= 4) {
        const std::uint64_t start = end > kWindow + 3 ? end - kWindow - 3 : 0;
        const std::size_t n = static_cast<std::size_t>(end - start);
        if (!src.seek(start) || src.read_exact(window.data(), n) != ReadStatus::Ok)
            return std::nullopt;
        const auto at = std::string_view(window.data(), n).rfind("OggS");
        if (at != std::string_view::npos) return granule_at(src, start + at);
        if (start == 0) break;
        end = start + 3;
    }
    return std::nullopt;
}

}  // namespace

AudioProperties ogg_properties(ByteSource& src, const OggHeaders& h, FileType type) {
    const auto* u = reinterpret_cast<const unsigned char*>(h.identification.data());
    const bool opus = type == FileType::Opus;
    // The fixed offsets read below all lie within these sizes.
    if (h.identification.size() < (opus ? 19u : 28u)) return {};
    const unsigned channels = opus ? u[9] : u[11];
    // Opus granule positions count 48 kHz samples whatever the input's rate was.
    const std::uint32_t rate = opus ? 48000 : le32(u + 12);
    const std::uint32_t nominal = opus ? 0 : le32(u + 20);
    const std::uint64_t pre_skip = opus ? (u[10] | unsigned(u[11]) << 8) : 0;
    int length_ms = 0, bitrate = 0;
    const auto first = granule_at(src, 0);
    const auto last = last_granule(src);
    if (first && last && *first >= 0 && *last >= 0 && rate > 0) {
        // Pre-skip samples are decoded but not played. From 0 to 480312 with a pre-skip of 312
        // leaves 480000 frames, or 10000 ms.
        const std::int64_t frames = *last - *first - static_cast<std::int64_t>(pre_skip);
        if (frames > 0) {
            const double length = static_cast<double>(frames) * 1000.0 / rate;
            const double payload =
                static_cast<double>(src.size()) -
                static_cast<double>(h.identification_size + h.comment_size + h.setup_size);
            length_ms = static_cast<int>(length + 0.5);
            // Bits per millisecond equal kbit/s: 160000 payload bytes over 10000 ms give 128.
            bitrate = static_cast<int>(payload * 8.0 / length + 0.5);
        }
    }
    // The header's nominal rate is only a fallback for when no rate came from the length.
    if (bitrate == 0 && nominal > 0) bitrate = static_cast<int>(nominal / 1000.0 + 0.5);
    AudioProperties p;
    if (length_ms > 0) {
        p.duration_seconds = static_cast<std::uint64_t>(length_ms / 1000);
        p.duration_nanos = static_cast<std::uint32_t>(length_ms % 1000) * 1000000u;
    }
    if (bitrate > 0) p.audio_bitrate = static_cast<std::uint32_t>(bitrate);
    p.sample_rate = rate > 0 ? std::optional<std::uint32_t>(rate) : std::nullopt;
    if (channels > 0) p.channels = static_cast<std::uint8_t>(channels);
    return p;
}

}  // namespace tavro::tags
