/*
 * Walks the bytes of an ID3v2 2.2, 2.3 or 2.4 tag a second time, beside TagLib, to recover lyrics
 * and comment texts that begin with NULs, and puts them into the frames TagLib left empty. The
 * walk copies the tag body, undoes unsynchronisation where it is flagged, steps from frame to
 * frame and collects a list of recovered texts. A pass over TagLib's own frames then uses up that
 * list by matching. For a stream, the check for empty frames comes first, so the tag is read again
 * only when there is something to mend.
 */
#include "music/tags/id3v2_nul_texts.h"

#include <cstdint>
#include <vector>

#include <taglib/commentsframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

namespace tavro::taglib {

namespace {

namespace I = TagLib::ID3v2;

// The caller makes sure that four bytes exist at `at`. They are read as unsigned char because a
// signed 0x80 would spread ones over the higher bytes.
std::uint32_t be32(std::string_view b, std::size_t at) {
    const auto* u = reinterpret_cast<const unsigned char*>(b.data() + at);
    return std::uint32_t(u[0]) << 24 | std::uint32_t(u[1]) << 16 | std::uint32_t(u[2]) << 8 | u[3];
}

// Seven bits count in each byte: 00 00 02 01 gives 2 * 128 + 1 = 257, where be32 would give 513.
std::uint32_t syncsafe(std::string_view b, std::size_t at) {
    const auto* u = reinterpret_cast<const unsigned char*>(b.data() + at);
    return std::uint32_t(u[0] & 0x7F) << 21 | std::uint32_t(u[1] & 0x7F) << 14 |
           std::uint32_t(u[2] & 0x7F) << 7 | (u[3] & 0x7F);
}

std::string resynchronise(std::string_view b) {
    std::string out;
    out.reserve(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) {
        out += b[i];
        // Skips the NUL that unsynchronisation put after an FF, and just that one: FF 00 00
        // becomes FF 00.
        if (b[i] == '\xFF' && i + 1 < b.size() && b[i + 1] == '\0') ++i;
    }
    return out;
}

struct RawText {
    std::string id;  // "USLT" or "COMM"
    std::string language;
    TagLib::String description;
    TagLib::String text;  // past the leading NULs
};

// The text of one USLT or COMM frame's fields, when it starts with NULs.
std::optional<RawText> nul_led_text(std::string id, std::string_view fields) {
    // One encoding byte, three of language, and at least one byte for the description and its
    // terminator.
    if (fields.size() < 5) return std::nullopt;
    const int encoding = static_cast<unsigned char>(fields[0]);
    if (encoding > 3) return std::nullopt;
    const std::size_t unit = encoding == 1 || encoding == 2 ? 2 : 1;
    std::string_view rest = fields.substr(4);
    std::size_t end = 0;
    // Steps by whole code units, so that in UTF-16 the low byte of one unit and the high byte of
    // the next are not taken for a terminator.
    while (end + unit <= rest.size() && rest.substr(end, unit) != std::string(unit, '\0')) {
        end += unit;
    }
    if (end + unit > rest.size()) return std::nullopt;
    std::string_view description = rest.substr(0, end);
    std::string_view text = rest.substr(end + unit);
    std::string bom;
    std::size_t nuls = 0;
    auto skip_nuls = [&] {
        while (!text.empty() && text.size() >= unit &&
               text.substr(0, unit) == std::string(unit, '\0')) {
            text.remove_prefix(unit);
            ++nuls;
        }
    };
    skip_nuls();
    if (encoding == 1 && text.size() >= 2 &&
        (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"))) {
        bom.assign(text.substr(0, 2));
        text.remove_prefix(2);
        skip_nuls();
    }
    // Without leading NULs TagLib's own reading stands, and a text of nothing but NULs has nothing
    // to recover.
    if (nuls == 0 || text.empty()) return std::nullopt;
    const auto type = static_cast<TagLib::String::Type>(encoding);
    // The byte-order mark goes back in front of the remaining text, or the decoder could not tell
    // the byte order of encoding 1.
    std::string decoded = bom + std::string(text);
    RawText r;
    r.id = std::move(id);
    r.language.assign(fields.substr(1, 3));
    r.description = TagLib::String(
        TagLib::ByteVector(description.data(), static_cast<unsigned>(description.size())), type);
    // The NULs stay in front, so that a frame saved back unchanged keeps them; readers trim them.
    for (std::size_t i = 0; i < nuls; ++i) r.text += '\0';
    r.text += TagLib::String(
        TagLib::ByteVector(decoded.data(), static_cast<unsigned>(decoded.size())), type);
    return r;
}

// Every USLT and COMM frame of the tag whose text starts with NULs.
std::vector<RawText> nul_led_texts(std::string_view raw) {
    std::vector<RawText> out;
    if (raw.size() < 10 || !raw.starts_with("ID3")) return out;
    const int major = static_cast<unsigned char>(raw[3]);
    const int flags = static_cast<unsigned char>(raw[5]);
    if (major < 2 || major > 4) return out;
    std::string body(raw.substr(10, syncsafe(raw, 6)));
    const bool all_unsynchronised = flags & 0x80;
    if (all_unsynchronised && major < 4) body = resynchronise(body);
    std::size_t at = 0;
    if (flags & 0x40 && major > 2 && body.size() >= 4) {
        // The 2.3 extended header size leaves out its own four bytes, so they are added; the 2.4
        // size is syncsafe and includes them.
        at = major == 3 ? be32(body, 0) + 4 : syncsafe(body, 0);
    }
    const std::size_t header = major == 2 ? 6 : 10;
    // A NUL where a frame name should start is padding, which ends the frames.
    while (at + header <= body.size() && body[at] != '\0') {
        std::string_view b(body);
        std::string id(b.substr(at, major == 2 ? 3 : 4));
        // A 2.2 frame has a three-byte name and a three-byte size. Reading four bytes from at + 2
        // takes in the last letter of the name, which the mask removes.
        const std::uint32_t size = major == 2   ? be32(body, at + 2) & 0xFFFFFF
                                   : major == 3 ? be32(body, at + 4)
                                                : syncsafe(body, at + 4);
        // A frame that claims more than the body holds ends the walk; the texts found so far are
        // kept.
        if (at + header + size > body.size()) break;
        std::string fields(b.substr(at + header, size));
        const int format = major == 2 ? 0 : static_cast<unsigned char>(b[at + 9]);
        at += header + size;
        if (id == "ULT") id = "USLT";
        if (id == "COM") id = "COMM";
        if (id != "USLT" && id != "COMM") continue;
        // Compressed or encrypted frames are TagLib's alone.
        if ((major == 3 && format & 0xC0) || (major == 4 && format & 0x0C)) continue;
        std::size_t skip = 0;
        if ((major == 3 && format & 0x20) || (major == 4 && format & 0x40)) skip += 1;  // group
        if (major == 4 && format & 0x01) skip += 4;  // data length
        if (skip > fields.size()) continue;
        // The group byte and data length stand before the frame's fields, so they must go before
        // the encoding byte is looked for at offset 0.
        fields.erase(0, skip);
        if (major == 4 && (format & 0x02 || all_unsynchronised)) fields = resynchronise(fields);
        if (auto text = nul_led_text(std::move(id), fields)) out.push_back(std::move(*text));
    }
    return out;
}

template <class Frame>
bool mend(I::Frame* frame, std::vector<RawText>& texts) {
    auto* f = dynamic_cast<Frame*>(frame);
    if (!f || !f->text().isEmpty()) return false;
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        const TagLib::ByteVector id = frame->frameID();
        const TagLib::ByteVector language = f->language();
        if (std::string(id.data(), id.size()) != it->id ||
            std::string(language.data(), language.size()) != it->language ||
            f->description() != it->description) {
            continue;
        }
        f->setText(it->text);
        // A text is used once, so several empty frames with the same name, language and
        // description take theirs in file order.
        texts.erase(it);
        return true;
    }
    return false;
}

}  // namespace

bool has_empty_text_frames(const TagLib::ID3v2::Tag& tag) {
    for (const I::Frame* frame : tag.frameList()) {
        if (auto* uslt = dynamic_cast<const I::UnsynchronizedLyricsFrame*>(frame)) {
            if (uslt->text().isEmpty()) return true;
        } else if (auto* comm = dynamic_cast<const I::CommentsFrame*>(frame)) {
            if (comm->text().isEmpty()) return true;
        }
    }
    return false;
}

void mend_nul_led_texts(TagLib::ID3v2::Tag& tag, std::string_view raw) {
    std::vector<RawText> texts = nul_led_texts(raw);
    for (I::Frame* frame : tag.frameList()) {
        if (texts.empty()) return;
        // The cast inside mend fails for the other frame class, so a comment frame falls through
        // to the second call.
        if (!mend<I::UnsynchronizedLyricsFrame>(frame, texts)) mend<I::CommentsFrame>(frame, texts);
    }
}

std::optional<std::string> leading_id3v2_bytes(TagLib::IOStream& stream) {
    stream.seek(0);
    TagLib::ByteVector head = stream.readBlock(10);
    if (head.size() != 10 || !head.startsWith("ID3")) return std::nullopt;
    std::string h(head.data(), head.size());
    // The stored size leaves out the ten-byte header, and the footer too when flag 0x10 is set:
    // 257 stored means 267 bytes, or 277 with a footer.
    std::uint64_t size = syncsafe(h, 6) + 10;
    if (static_cast<unsigned char>(h[5]) & 0x10) size += 10;
    stream.seek(0);
    TagLib::ByteVector all = stream.readBlock(static_cast<unsigned long>(size));
    return std::string(all.data(), all.size());
}

void mend_leading_tag(TagLib::ID3v2::Tag* tag, TagLib::IOStream& stream) {
    if (!tag || !has_empty_text_frames(*tag)) return;
    // Reading the tag moves the stream, so the position is put back for whoever is using it.
    const long position = stream.tell();
    if (auto raw = leading_id3v2_bytes(stream)) mend_nul_led_texts(*tag, *raw);
    stream.seek(position);
}

}  // namespace tavro::taglib
