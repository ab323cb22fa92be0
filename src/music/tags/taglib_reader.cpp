/*
 * Opens a source with the TagLib class for its file type and copies what TagLib decoded into the
 * FileTags model. read_with_taglib drives this: it plans cuts for huge items, wraps the descriptor
 * in a stream, and then, for each format, checks validity, mends texts where needed and converts
 * tags and properties, in that order. ID3v2 passes through Id3v2Contents, which parse_id3v2 also
 * fills from bytes in memory, so both routes end in id3v2_to_tag. Vorbis and Opus files with an
 * oversized comment packet are first tried with read_ogg_streamed, before TagLib opens them.
 */
#include "music/tags/taglib_reader.h"

#include <memory>

#include <taglib/aifffile.h>
#include <taglib/aiffproperties.h>
#include <taglib/apefile.h>
#include <taglib/apeproperties.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacproperties.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4properties.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/urllinkframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/wavpackproperties.h>
#include <taglib/wavproperties.h>
#include <taglib/xiphcomment.h>

#include "music/tags/descriptor_stream.h"
#include "music/tags/generic_keys.h"
#include "music/tags/huge_item_cuts.h"
#include "music/tags/id3v2_nul_texts.h"
#include "music/tags/large_reads.h"
#include "music/tags/mp4_nul_texts.h"
#include "music/tags/ogg_headers.h"
#include "music/tags/taglib_items.h"
#include "music/tags/vorbis_comment_block.h"

namespace tavro::taglib {

using tags::ItemKey;
using tags::Tag;
using tags::TagItem;
using tags::TagType;
using tags::ValueKind;

namespace {

std::string utf8(const TagLib::String& s) {
    // The argument asks for UTF-8; TagLib's default here is Latin-1, which cannot hold every
    // character.
    return s.to8Bit(true);
}

std::string bytes(const TagLib::ByteVector& v) {
    // The size is passed along, so NUL bytes inside the data do not end the string early.
    return std::string(v.data(), v.size());
}

// Joins the entries from index `from` on with '/'. The separator is added only once there is some
// output, so empty entries at the front leave no trace while later ones do: {"", "a", "", "b"}
// gives "a//b".
std::string join(const TagLib::StringList& list, unsigned from = 0) {
    std::string out;
    unsigned i = 0;
    for (const auto& s : list) {
        if (i++ < from) continue;
        if (!out.empty()) out += '/';
        out += utf8(s);
    }
    return out;
}

// A TagLib::File over a memory buffer, so that ID3v2::Tag can parse bytes we already hold.
class MemoryFile : public TagLib::File {
  public:
    // TagLib::File does not take ownership of a stream passed in this way, so the caller must keep
    // the stream alive for as long as this object.
    explicit MemoryFile(TagLib::IOStream* stream) : TagLib::File(stream) {}
    // This and the next two overrides only satisfy TagLib::File's pure virtual functions;
    // ID3v2::Tag needs nothing but the reading of bytes from the base class.
    TagLib::Tag* tag() const override { return nullptr; }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};

// TagLib keeps the frame header's type protected; a frame class may name it (never made).
struct FrameHeaderName : TagLib::ID3v2::Frame {
    using Type = Header;
};
using FrameHeader = FrameHeaderName::Type;

// Frames beyond kLargestDecodedItem stay undecoded, as unknown frames over the tag bytes
// already read.
class BoundedFrameFactory final : public TagLib::ID3v2::FrameFactory {
  public:
    // Hands out one of two shared factories, each built on the first call. Their setting is fixed
    // in the constructor, so calls from several threads can use the same instance.
    static BoundedFrameFactory* get(bool pictures) {
        // Never destroyed: parse threads may outlive statics.
        static auto* with = new BoundedFrameFactory(true);
        static auto* without = new BoundedFrameFactory(false);
        return pictures ? with : without;
    }
    bool updateFrame(FrameHeader* header) const override {
        // A frame of exactly the limit is still decoded. Above it, only pictures go on to the base
        // class, and only when they were asked for. ID3v2.2 has three-letter frame ids, hence the
        // test for both spellings. Returning false is what makes TagLib keep the frame as an
        // unknown one.
        if (header->frameSize() > tags::kLargestDecodedItem) {
            const TagLib::ByteVector id = header->frameID();
            if (!pictures_ || (id != "APIC" && id != "PIC")) return false;
        }
        return FrameFactory::updateFrame(header);
    }

  private:
    explicit BoundedFrameFactory(bool pictures) : pictures_(pictures) {}
    bool pictures_;
};

// Keeps the MIME text beside the type recognised from it, so a text that is not recognised is
// still reported. An empty description leaves the field unset.
tags::Picture picture_from(const TagLib::ID3v2::AttachedPictureFrame& f) {
    tags::Picture p;
    p.data = bytes(f.picture());
    p.mime_text = utf8(f.mimeType());
    p.mime = tags::mime_from_text(p.mime_text);
    p.picture_type = static_cast<int>(f.type());
    std::string d = utf8(f.description());
    if (!d.empty()) p.description = d;
    return p;
}

// Finds the frame's class by trying casts in turn. The order matters: TagLib derives the user text
// frame from the text frame and the user URL frame from the URL frame, so the derived class has to
// be tried first or its description would be lost.
Id3Frame frame_contents(const TagLib::ID3v2::Frame* frame, bool read_pictures) {
    namespace I = TagLib::ID3v2;
    Id3Frame f;
    f.id = bytes(frame->frameID());
    if (auto* txxx = dynamic_cast<const I::UserTextIdentificationFrame*>(frame)) {
        f.description = utf8(txxx->description());
        // TagLib keeps the description of a TXXX frame as the first entry of its field list, so
        // the text starts at the second: {"MOOD", "calm", "slow"} gives the text "calm/slow".
        f.text = join(txxx->fieldList(), 1);
    } else if (auto* text = dynamic_cast<const I::TextIdentificationFrame*>(frame)) {
        f.text = join(text->fieldList());
    } else if (auto* comm = dynamic_cast<const I::CommentsFrame*>(frame)) {
        f.text = utf8(comm->text());
        f.description = utf8(comm->description());
        f.language = bytes(comm->language());
    } else if (auto* uslt = dynamic_cast<const I::UnsynchronizedLyricsFrame*>(frame)) {
        f.text = utf8(uslt->text());
        f.description = utf8(uslt->description());
        f.language = bytes(uslt->language());
    } else if (auto* wxxx = dynamic_cast<const I::UserUrlLinkFrame*>(frame)) {
        f.kind = ValueKind::Locator;
        f.text = utf8(wxxx->url());
        f.description = utf8(wxxx->description());
    } else if (auto* url = dynamic_cast<const I::UrlLinkFrame*>(frame)) {
        f.kind = ValueKind::Locator;
        f.text = utf8(url->url());
    } else if (auto* apic = dynamic_cast<const I::AttachedPictureFrame*>(frame)) {
        f.kind = ValueKind::Binary;
        // Without read_pictures the frame stays in the list as binary with no picture, and
        // id3v2_to_tag drops it later by its id.
        if (read_pictures) f.picture = picture_from(*apic);
    } else {
        // Frames of other classes, including those the factory left undecoded, are still listed by
        // id, with empty text and the binary kind.
        f.kind = ValueKind::Binary;
    }
    return f;
}

// Copies everything out of the TagLib tag, so the contents may outlive the file it was parsed
// from.
Id3v2Contents contents_of(const TagLib::ID3v2::Tag& tag, bool read_pictures) {
    Id3v2Contents c;
    c.year = tag.year();
    for (const TagLib::ID3v2::Frame* frame : tag.frameList()) {
        c.frames.push_back(frame_contents(frame, read_pictures));
    }
    return c;
}

// TXXX and WXXX are known by their description.
TagItem frame_item(const Id3Frame& f) {
    // For these two ids the description becomes the key and is not repeated as the item's
    // description. A TXXX frame described as "MOOD" is thus keyed by "MOOD", while a COMM frame is
    // keyed by "COMM" and keeps its description apart.
    const bool user = f.id == "TXXX" || f.id == "WXXX";
    TagItem item = tags::make_item(TagType::ID3v2, user ? f.description : f.id, f.text, f.kind);
    if (!user) item.description = f.description;
    if (!f.language.empty()) item.language = f.language;
    return item;
}

// Values that are missing, zero or negative are left at the model's defaults, and so is everything
// when there are no properties at all.
tags::AudioProperties properties_of(const TagLib::AudioProperties* ap) {
    tags::AudioProperties p;
    if (!ap) return p;
    int ms = ap->lengthInMilliseconds();
    if (ms > 0) {
        // Splits the length into whole seconds and the remaining nanoseconds: 215304 ms becomes
        // 215 s and 304000000 ns.
        p.duration_seconds = static_cast<std::uint64_t>(ms / 1000);
        p.duration_nanos = static_cast<std::uint32_t>(ms % 1000) * 1000000u;
    }
    if (ap->bitrate() > 0) p.audio_bitrate = static_cast<std::uint32_t>(ap->bitrate());
    if (ap->sampleRate() > 0) p.sample_rate = static_cast<std::uint32_t>(ap->sampleRate());
    // The field takes 8 bits; a count of 256 would be stored as 0, so counts out of range are left
    // unset.
    if (ap->channels() > 0 && ap->channels() < 256)
        p.channels = static_cast<std::uint8_t>(ap->channels());
    // TagLib's base class has no bit depth, only some formats' own property classes do. These are
    // siblings, so at most one cast succeeds; for other formats bits stays 0 and no depth is set.
    int bits = 0;
    if (auto* f = dynamic_cast<const TagLib::FLAC::Properties*>(ap)) bits = f->bitsPerSample();
    if (auto* w = dynamic_cast<const TagLib::RIFF::WAV::Properties*>(ap)) bits = w->bitsPerSample();
    if (auto* a = dynamic_cast<const TagLib::RIFF::AIFF::Properties*>(ap))
        bits = a->bitsPerSample();
    if (auto* m = dynamic_cast<const TagLib::MP4::Properties*>(ap)) bits = m->bitsPerSample();
    if (auto* e = dynamic_cast<const TagLib::APE::Properties*>(ap)) bits = e->bitsPerSample();
    if (auto* v = dynamic_cast<const TagLib::WavPack::Properties*>(ap)) bits = v->bitsPerSample();
    if (bits > 0 && bits < 256) p.bit_depth = static_cast<std::uint8_t>(bits);
    return p;
}

Tag ape_to_tag(const TagLib::APE::Tag& ape) {
    Tag t;
    t.type = TagType::APE;
    for (const auto& [key, item] : ape.itemListMap()) {
        // TagLib upper-cases the keys of its map; the item's own key keeps the letter case found
        // in the file.
        std::string name = utf8(item.key());
        switch (item.type()) {
            case TagLib::APE::Item::Text:
                t.items.push_back(tags::make_item(TagType::APE, name, join(item.values())));
                break;
            case TagLib::APE::Item::Locator:
                t.items.push_back(
                    tags::make_item(TagType::APE, name, join(item.values()), ValueKind::Locator));
                break;
            default:
                t.items.push_back(tags::make_item(TagType::APE, name, bytes(item.binaryData()),
                                                  ValueKind::Binary));
        }
    }
    return t;
}

Tag id3v1_to_tag(const TagLib::ID3v1::Tag& v1) {
    Tag t;
    t.type = TagType::ID3v1;
    // ID3v1 has fixed fields without keys, so the names are supplied here. Empty fields give no
    // item, and a year or track of 0 counts as absent.
    auto add = [&](std::string_view name, std::string value) {
        if (!value.empty())
            t.items.push_back(tags::make_item(TagType::ID3v1, name, std::move(value)));
    };
    add("TITLE", utf8(v1.title()));
    add("ARTIST", utf8(v1.artist()));
    add("ALBUM", utf8(v1.album()));
    if (v1.year()) add("DATE", std::to_string(v1.year()));
    add("COMMENT", utf8(v1.comment()));
    if (v1.track()) add("TRACKNUMBER", std::to_string(v1.track()));
    add("GENRE", utf8(v1.genre()));
    return t;
}

// Serves both the picture blocks of FLAC files and the pictures TagLib decodes from the comments
// of Ogg files, which share one TagLib class.
tags::Picture flac_picture(const TagLib::FLAC::Picture& pic) {
    tags::Picture p;
    p.data = bytes(pic.data());
    p.mime_text = utf8(pic.mimeType());
    p.mime = tags::mime_from_text(p.mime_text);
    p.picture_type = static_cast<int>(pic.type());
    if (!pic.description().isEmpty()) p.description = utf8(pic.description());
    return p;
}

// Takes the items from the raw block when it parses, even if it turns out to hold none, and from
// TagLib's map otherwise. Pictures come from TagLib alone, whichever source gave the items. xiph
// may be null, in which case only the raw block can contribute.
Tag xiph_to_tag(TagLib::Ogg::XiphComment* xiph, std::optional<std::string_view> raw_block,
                bool read_pictures) {
    Tag t;
    t.type = TagType::VorbisComments;
    std::optional<std::vector<std::pair<std::string, std::string>>> ordered;
    if (raw_block) ordered = tags::parse_vorbis_comment_block(*raw_block);
    auto add = [&](const std::string& key, std::string value) {
        std::string up = key;
        // Folds only ASCII letters and only for the comparison below, so "Metadata_Block_Picture"
        // is recognised too, while make_item gets the key in its stored case.
        for (auto& c : up) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        if (up == "METADATA_BLOCK_PICTURE" || up == "COVERART") return;  // pictures, below
        t.items.push_back(tags::make_item(TagType::VorbisComments, key, std::move(value)));
    };
    if (ordered) {
        for (auto& [k, v] : *ordered) add(k, std::move(v));
    } else if (xiph) {
        // TagLib's map is sorted by key; used only when the block cannot be read ourselves.
        for (const auto& [key, values] : xiph->fieldListMap()) {
            for (const auto& v : values) add(utf8(key), utf8(v));
        }
    }
    if (read_pictures && xiph) {
        for (const auto* pic : xiph->pictureList()) t.pictures.push_back(flac_picture(*pic));
    }
    return t;
}

// Our own reading of the headers, for a comment packet too large for TagLib's.
Tag xiph_to_tag(tags::OggHeaders& headers) {
    // Moves the values and pictures out of the headers, so the caller must have finished with
    // those before the call.
    Tag t;
    t.type = TagType::VorbisComments;
    for (auto& [key, value] : headers.entries) {
        t.items.push_back(tags::make_item(TagType::VorbisComments, key, std::move(value)));
    }
    t.pictures = std::move(headers.pictures);
    return t;
}

// Tries the value as a number pair, then as text, then as an integer, and takes it as raw bytes
// last. `name` has to be the full atom name, and `kind` is always set.
std::string mp4_item_text(const std::string& name, const TagLib::MP4::Item& item, ValueKind& kind) {
    kind = ValueKind::Text;
    if (name == "trkn" || name == "disk") {
        auto pair = item.toIntPair();
        std::string s = std::to_string(pair.first);
        // A total of 0 means none was given: (3, 12) reads "3/12" and (3, 0) reads "3".
        if (pair.second > 0) s += "/" + std::to_string(pair.second);
        return s;
    }
    if (!item.toStringList().isEmpty()) return join(item.toStringList());
    // Byte vectors are ruled out first, so that integer-typed data which TagLib kept as raw bytes
    // goes to the binary path instead.
    if (item.toByteVectorList().isEmpty() && item.atomDataType() == TagLib::MP4::TypeInteger) {
        return std::to_string(item.toInt());  // integer and flag atoms
    }
    kind = ValueKind::Binary;
    std::string out;
    // Several byte vectors are put end to end without a separator, so their boundaries are not
    // kept.
    for (const auto& b : item.toByteVectorList()) out += bytes(b);
    return out;
}

// Turns each cover in the "covr" atom into a picture and each other atom into an item. When
// pictures are not wanted, "covr" is skipped altogether instead of being listed as binary.
Tag mp4_to_tag(const TagLib::MP4::Tag& mp4, bool read_pictures) {
    Tag t;
    t.type = TagType::MP4Ilst;
    for (const auto& [key, item] : mp4.itemMap()) {
        std::string name = utf8(key);
        if (name == "covr") {
            if (!read_pictures) continue;
            for (const auto& art : item.toCoverArtList()) {
                tags::Picture p;
                p.data = bytes(art.data());
                switch (art.format()) {
                    case TagLib::MP4::CoverArt::PNG:
                        p.mime = tags::MimeType::Png, p.mime_text = "image/png";
                        break;
                    case TagLib::MP4::CoverArt::JPEG:
                        p.mime = tags::MimeType::Jpeg, p.mime_text = "image/jpeg";
                        break;
                    case TagLib::MP4::CoverArt::BMP:
                        p.mime = tags::MimeType::Bmp, p.mime_text = "image/bmp";
                        break;
                    case TagLib::MP4::CoverArt::GIF:
                        p.mime = tags::MimeType::Gif, p.mime_text = "image/gif";
                        break;
                    // An unknown format keeps its data and leaves both MIME fields as they were.
                    default:
                        break;
                }
                // MP4 covers carry no picture type of their own; 3 is the front cover in the ID3v2
                // numbering that the other formats use.
                p.picture_type = 3;
                t.pictures.push_back(std::move(p));
            }
            continue;
        }
        std::string native = mp4_native_name(name);
        ValueKind kind;
        // The value is chosen by the full atom name, not the native one: a freeform
        // "----:mean:trkn" is keyed by "trkn" but is not read as a number pair.
        std::string value = mp4_item_text(name, item, kind);
        t.items.push_back(tags::make_item(TagType::MP4Ilst, native, std::move(value), kind));
    }
    return t;
}

// TagLib may hand over a tag object even when the file has no such tag, so this helper and the two
// below add a tag only if it holds something. A null pointer adds nothing.
void add_id3v2(tags::FileTags& out, TagLib::ID3v2::Tag* tag, bool read_pictures) {
    if (tag && !tag->frameList().isEmpty())
        out.tags.push_back(id3v2_to_tag(contents_of(*tag, read_pictures), read_pictures));
}
void add_ape(tags::FileTags& out, TagLib::APE::Tag* tag) {
    if (tag && !tag->itemListMap().isEmpty()) out.tags.push_back(ape_to_tag(*tag));
}
void add_id3v1(tags::FileTags& out, TagLib::ID3v1::Tag* tag) {
    if (tag && !tag->isEmpty()) out.tags.push_back(id3v1_to_tag(*tag));
}

}  // namespace

tags::TagItem id3v2_frame_item(const TagLib::ID3v2::Frame& frame) {
    // Goes through the same two steps as a full read, which keeps the key and description
    // identical to those the reader reports. Passing false avoids copying picture data.
    return frame_item(frame_contents(&frame, false));
}

std::string mp4_item_value(const std::string& atom_name, const TagLib::MP4::Item& item,
                           tags::ValueKind& kind) {
    return mp4_item_text(atom_name, item, kind);
}

// Takes what follows the last colon, so "----:org.example:MOOD" becomes "MOOD". Other atom names
// come back unchanged.
std::string mp4_native_name(const std::string& atom_name) {
    // Freeform "----:mean:name" atoms are known by their name.
    if (atom_name.rfind("----:", 0) == 0) return atom_name.substr(atom_name.rfind(':') + 1);
    return atom_name;
}

std::optional<Id3v2Contents> parse_id3v2(std::string_view data, bool read_pictures) {
    // The header is 10 bytes long, and the length is tested first because the checks below index
    // into it.
    if (data.size() < 10 || data.substr(0, 3) != "ID3") return std::nullopt;
    const auto* u = reinterpret_cast<const unsigned char*>(data.data());
    // Accepts major versions 2 to 4. The four size bytes hold 7 bits each, so a set top bit, as in
    // 0x80, means this is not a proper header.
    if (u[3] < 2 || u[3] > 4 || (u[6] | u[7] | u[8] | u[9]) & 0x80) return std::nullopt;
    // Each of these four objects is used by the one declared after it, and they are destroyed in
    // reverse, so the tag never outlives what it reads from. The tag is parsed in its constructor.
    TagLib::ByteVector buffer(data.data(), static_cast<unsigned>(data.size()));
    TagLib::ByteVectorStream stream(buffer);
    MemoryFile file(&stream);
    TagLib::ID3v2::Tag tag(&file, 0, BoundedFrameFactory::get(read_pictures));
    // Mending changes the parsed frames, so it has to come before contents_of copies their texts.
    // It is attempted only when some text frame came out empty.
    if (has_empty_text_frames(tag)) mend_nul_led_texts(tag, data);
    return contents_of(tag, read_pictures);
}

// Takes the contents by value so that picture data can be moved instead of copied. A frame with a
// picture never becomes an item, even when pictures are not wanted.
Tag id3v2_to_tag(Id3v2Contents contents, bool read_pictures) {
    Tag t;
    t.type = TagType::ID3v2;
    for (auto& f : contents.frames) {
        if (f.picture) {
            if (read_pictures) t.pictures.push_back(std::move(*f.picture));
            continue;
        }
        // An APIC frame that reaches this point has no picture, so it is dropped rather than
        // listed as an empty binary item.
        if (f.id == "APIC") continue;
        TagItem item = frame_item(f);
        t.items.push_back(std::move(item));
    }
    return t;
}

ReadResult read_ogg_streamed(tags::ByteSource& src, tags::FileType type, bool read_pictures) {
    ReadResult r;
    auto headers = tags::read_ogg_headers(src, type, read_pictures);
    if (!headers) {
        r.error = "the file's Ogg headers cannot be read";
        return r;
    }
    tags::FileTags out;
    out.file_type = type;
    // The properties are computed while the headers are whole; xiph_to_tag then moves values and
    // pictures out of them.
    out.properties = tags::ogg_properties(src, *headers, type);
    out.tags.push_back(xiph_to_tag(*headers));
    r.file = std::move(out);
    return r;
}

// Returns either a file or an error. The tags are added in a fixed order for each format, for
// example ID3v2, APE and ID3v1 for MPEG, and consumers see them in that order.
ReadResult read_with_taglib(tags::FileSource& src, const std::string& path, tags::FileType type,
                            bool read_pictures) {
    using FT = tags::FileType;
    ReadResult r;
    // The stream receives a pointer to this view, so the view is declared first and is destroyed
    // after it. With no cuts there is no view and the stream gets null.
    std::optional<FileView> view;
    if (auto cuts = tags::huge_item_cuts(src, type, read_pictures); !cuts.empty())
        view.emplace(src.descriptor(), src.size(), std::move(cuts));
    tags::DescriptorStream stream(src.descriptor(), path, view ? &*view : nullptr);
    tags::FileTags out;
    out.file_type = type;
    const auto style = TagLib::AudioProperties::Average;
    auto* factory = BoundedFrameFactory::get(read_pictures);
    // Each format checks validity before adding tags, so a rejected file yields the error alone.
    auto invalid = [&] {
        r.error = "the file is not a valid audio file of its type";
        return r;
    };
    switch (type) {
        case FT::MPEG: {
            TagLib::MPEG::File f(&stream, factory, true, style);
            if (!f.isValid()) return invalid();
            // Works on TagLib's parsed frames, so it must run before add_id3v2 copies them; the
            // FLAC case keeps the same order.
            mend_leading_tag(f.ID3v2Tag(), stream);
            add_id3v2(out, f.ID3v2Tag(), read_pictures);
            add_ape(out, f.APETag());
            add_id3v1(out, f.ID3v1Tag());
            out.properties = properties_of(f.audioProperties());
            break;
        }
        case FT::FLAC: {
            TagLib::FLAC::File f(&stream, factory, true, style);
            if (!f.isValid()) return invalid();
            mend_leading_tag(f.ID3v2Tag(), stream);
            add_id3v2(out, f.ID3v2Tag(), read_pictures);
            // Read directly from the source, because TagLib's map does not keep the comments' file
            // order. If this fails, xiph_to_tag falls back to that map.
            const std::optional<std::string> block = tags::read_flac_comment_block(src);
            // Pictures are turned off here because a FLAC file keeps them in metadata blocks of
            // their own, which are added just below from the file's picture list.
            Tag x =
                xiph_to_tag(f.hasXiphComment() ? f.xiphComment() : nullptr,
                            block ? std::optional<std::string_view>(*block) : std::nullopt, false);
            if (read_pictures) {
                for (const auto* pic : f.pictureList()) x.pictures.push_back(flac_picture(*pic));
            }
            // An empty comment block still counts as a tag, and so do pictures without any
            // comment; only a file with neither gets no tag here.
            if (f.hasXiphComment() || !x.items.empty() || !x.pictures.empty())
                out.tags.push_back(std::move(x));
            add_id3v1(out, f.ID3v1Tag());
            out.properties = properties_of(f.audioProperties());
            break;
        }
        case FT::Vorbis:
        case FT::Opus:
        case FT::Speex: {
            if (type != FT::Speex) {
                const auto size = tags::ogg_comment_packet_size(src);
                // An unknown size, or one of exactly the allowance, stays with TagLib.
                if (size && *size > tags::kLargeReadAllowance) {
                    ReadResult own = read_ogg_streamed(src, type, read_pictures);
                    // If our own reading failed, its error is dropped and TagLib gets its turn.
                    if (own.file) return own;
                }
            }
            std::unique_ptr<TagLib::Ogg::File> f;
            if (type == FT::Vorbis)
                f = std::make_unique<TagLib::Ogg::Vorbis::File>(&stream, true, style);
            if (type == FT::Opus)
                f = std::make_unique<TagLib::Ogg::Opus::File>(&stream, true, style);
            if (type == FT::Speex)
                f = std::make_unique<TagLib::Ogg::Speex::File>(&stream, true, style);
            if (!f->isValid()) return invalid();
            auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(f->tag());
            // Packets count from 0, so this is the second one, which holds the comments. `block`
            // is a view into it, so the packet has to live until xiph_to_tag has copied the
            // entries.
            const TagLib::ByteVector packet = f->packet(1);
            const std::optional<std::string_view> block =
                tags::ogg_comment_block(std::string_view(packet.data(), packet.size()), type);
            out.tags.push_back(xiph_to_tag(xiph, block, read_pictures));
            out.properties = properties_of(f->audioProperties());
            break;
        }
        case FT::MP4: {
            TagLib::MP4::File f(&stream, true, style);
            if (!f.isValid()) return invalid();
            // Mends the items in place, so it has to precede the conversion in the next line.
            mend_nul_led_items(f, f.tag());
            if (f.hasMP4Tag()) out.tags.push_back(mp4_to_tag(*f.tag(), read_pictures));
            out.properties = properties_of(f.audioProperties());
            break;
        }
        case FT::AIFF: {
            TagLib::RIFF::AIFF::File f(&stream, true, style);
            if (!f.isValid()) return invalid();
            if (f.hasID3v2Tag()) add_id3v2(out, f.tag(), read_pictures);
            out.properties = properties_of(f.audioProperties());
            break;
        }
        case FT::WAV: {
            TagLib::RIFF::WAV::File f(&stream, true, style);
            if (!f.isValid()) return invalid();
            // Only records whether something was found. An ID3v2 tag without frames or an INFO
            // list without fields does not count.
            r.taglib_found_tags = (f.hasID3v2Tag() && !f.ID3v2Tag()->frameList().isEmpty()) ||
                                  (f.hasInfoTag() && !f.InfoTag()->fieldListMap().isEmpty());
            out.properties = properties_of(f.audioProperties());
            break;
        }
        // This format and the two below take the same path: the APE tag first, then ID3v1, each
        // only if not empty.
        case FT::APE: {
            TagLib::APE::File f(&stream, true, style);
            if (!f.isValid()) return invalid();
            add_ape(out, f.APETag());
            add_id3v1(out, f.ID3v1Tag());
            out.properties = properties_of(f.audioProperties());
            break;
        }
        case FT::WavPack: {
            TagLib::WavPack::File f(&stream, true, style);
            if (!f.isValid()) return invalid();
            add_ape(out, f.APETag());
            add_id3v1(out, f.ID3v1Tag());
            out.properties = properties_of(f.audioProperties());
            break;
        }
        case FT::MPC: {
            TagLib::MPC::File f(&stream, true, style);
            if (!f.isValid()) return invalid();
            add_ape(out, f.APETag());
            add_id3v1(out, f.ID3v1Tag());
            out.properties = properties_of(f.audioProperties());
            break;
        }
        // No TagLib class is used for these two, so they end in an error with no file set.
        case FT::AAC:
        case FT::Custom:
            r.error = "unsupported file type";
            return r;
    }
    r.file = std::move(out);
    return r;
}

}  // namespace tavro::taglib
