/*
 * Puts new lyrics into a song's tag, or takes the old ones out when the new text is blank, and
 * returns an error text when that cannot be done. The entry function turns away the cases that
 * cannot be rewritten, picks the target tag and hands the work to rewrite_song, whose stream
 * write_file edits. For each tag format a change function lists the tag's entries as the reader
 * would name them, asks plan_change what to do with each, and applies the answer to the real
 * entries by index. Saving goes through TagLib, except for FLAC, where the new metadata is
 * inserted into the stream directly.
 */
#include "music/tags/lyrics_tag_writer.h"

#include <functional>
#include <vector>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/commentsframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/urllinkframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

#include "music/tags/byte_source.h"
#include "music/tags/flac_metadata_writer.h"
#include "music/tags/generic_keys.h"
#include "music/tags/id3v2_nul_texts.h"
#include "music/tags/mp4_nul_texts.h"
#include "music/tags/replacement_stream.h"
#include "music/tags/riff_walker.h"
#include "music/tags/song_rewrite.h"
#include "music/tags/tag_text.h"
#include "music/tags/taglib_items.h"
#include "music/tags/taglib_reader.h"
#include "music/tags/vorbis_comment_block.h"
#include "support/icu/unicode_text.h"

namespace tavro::tags {

namespace {

// Texts of the files whose tags we read with our own code: TagLib would not write back what
// we read there.
constexpr std::string_view kWaveFallbackText =
    "The tags of this WAV file cannot be rewritten safely; save the lyrics as a side file";
constexpr std::string_view kAdtsText =
    "An ADTS AAC file's tags cannot be rewritten; save the lyrics as a side file";
constexpr std::string_view kOwnChunkText =
    "The lyrics of this song are in a RIFF INFO or AIFF text chunk, which cannot be "
    "rewritten; save them as a side file";
constexpr std::string_view kId3v1Text =
    "The lyrics of this song are in an ID3v1 tag, which holds 30 characters; save them as a "
    "side file";
constexpr std::string_view kManyId3Text =
    "This WAV file holds more than one ID3v2 chunk, which cannot be rewritten; save the lyrics "
    "as a side file";
constexpr std::string_view kInvalidText = "the file is not a valid audio file of its type";
constexpr std::string_view kSaveFailedText = "the tags could not be written into the file";
constexpr std::string_view kLostItemText =
    "the lyrics item that was read is no longer in the file's tag";
constexpr std::string_view kFlacBlockText =
    "The lyrics are too long for a FLAC comment block, which holds 16 MiB at most";

TagLib::String tl(std::string_view utf8) {
    return TagLib::String(std::string(utf8), TagLib::String::UTF8);
}

// True asks TagLib for UTF-8; the default would be Latin-1, which loses other characters.
std::string utf8(const TagLib::String& s) {
    return s.to8Bit(true);
}

// Custom items share one ItemKey, so their own names must be compared too. Case is ignored for APE
// and Vorbis comments, but counts for ID3v2 and MP4.
bool same_key(const TagItem& item, const EmbeddedLyrics& found, bool keys_ignore_case) {
    if (item.key != found.item_key) return false;
    if (item.key != ItemKey::Custom) return true;
    return keys_ignore_case ? ascii_lower(item.custom_key) == ascii_lower(found.custom_key)
                            : item.custom_key == found.custom_key;
}

// What happens to each item of the target tag, in the reader's names for them.
struct Plan {
    // Runs parallel to the items given to plan_change. The item named by `replace` is never marked
    // here, so a caller may remove and replace in either order without losing it.
    std::vector<bool> remove;
    std::optional<std::size_t> replace;  // takes the lyrics in place
    bool add_standard = false;           // append one standard lyrics item
    bool lost = false;                   // the found item is not in this tag
};

// Decides without touching the tag. With nothing found, the items under the lyrics key go and one
// new item is added unless the text is blank. With a found item, that item takes the new text in
// its place, or goes when the text is blank, and others with the same key and description go as
// duplicates.
Plan plan_change(const std::vector<TagItem>& items, const std::optional<EmbeddedLyrics>& found,
                 bool blank, bool keys_ignore_case) {
    Plan p;
    p.remove.assign(items.size(), false);
    if (!found) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            p.remove[i] = items[i].key == ItemKey::Lyrics;
        }
        p.add_standard = !blank;
        return p;
    }
    // The found item itself: a standard lyrics item is reported without its description, so
    // it is known as the first one under the lyrics key, as the reader took it.
    std::optional<std::size_t> self;
    for (std::size_t i = 0; i < items.size() && !self; ++i) {
        const TagItem& item = items[i];
        if (!same_key(item, *found, keys_ignore_case) || !item.is_textual()) continue;
        if (found->item_key != ItemKey::Lyrics && item.description != found->description) continue;
        // The found text is compared with the cleaned value, so differences that cleaning removes
        // do not make the item look lost.
        if (clean_tag_text(item.value) == found->text) self = i;
    }
    if (!self) {
        // No item is marked for removal at this point, and callers stop on `lost` before they
        // change anything.
        p.lost = true;
        return p;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        // `self` is marked on its own because its description may differ from the found one. With
        // lyrics items described "x" and "" and a found description of "", the first may be `self`
        // and the second is then removed as its duplicate.
        p.remove[i] = i == *self || (same_key(items[i], *found, keys_ignore_case) &&
                                     items[i].description == found->description);
    }
    if (!blank) {
        p.remove[*self] = false;
        p.replace = *self;
    }
    return p;
}

// ---- ID3v2

void set_frame_text(TagLib::ID3v2::Frame* frame, std::string_view text,
                    const std::string& description) {
    namespace I = TagLib::ID3v2;
    // The order of the casts matters: a user text frame is also a text frame in TagLib, so it must
    // be tried first. Its own setText keeps the description, where the plain one would write over
    // the field that holds it.
    if (auto* uslt = dynamic_cast<I::UnsynchronizedLyricsFrame*>(frame)) {
        uslt->setText(tl(text));
        uslt->setDescription(tl(description));
        // The old language code is replaced by "XXX", the ID3v2 value for an unknown language, as
        // the new text may be in another one.
        uslt->setLanguage("XXX");
    } else if (auto* comm = dynamic_cast<I::CommentsFrame*>(frame)) {
        comm->setText(tl(text));
        comm->setDescription(tl(description));
        comm->setLanguage("XXX");
    } else if (auto* txxx = dynamic_cast<I::UserTextIdentificationFrame*>(frame)) {
        txxx->setText(tl(text));
    } else if (auto* tframe = dynamic_cast<I::TextIdentificationFrame*>(frame)) {
        tframe->setText(tl(text));
    } else if (auto* url = dynamic_cast<I::UrlLinkFrame*>(frame)) {
        url->setUrl(tl(text));
    }
}

bool change_id3v2(TagLib::ID3v2::Tag& tag, const std::optional<EmbeddedLyrics>& found,
                  std::string_view lyrics, bool blank) {
    namespace I = TagLib::ID3v2;
    // A copy of the pointers, because removeFrame changes the tag's own list. Index i means the
    // same frame in `frames`, `items` and the plan.
    std::vector<I::Frame*> frames(tag.frameList().begin(), tag.frameList().end());
    std::vector<TagItem> items;
    for (const I::Frame* f : frames) items.push_back(taglib::id3v2_frame_item(*f));
    Plan p = plan_change(items, found, blank, false);
    if (p.lost) return false;
    // The replaced frame is not marked for removal, so its pointer stays good through the loop
    // below, which deletes the frames it removes.
    if (p.replace) set_frame_text(frames[*p.replace], lyrics, found->description);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (p.remove[i]) tag.removeFrame(frames[i], true);
    }
    if (p.add_standard) {
        auto* uslt = new I::UnsynchronizedLyricsFrame(TagLib::String::UTF8);
        uslt->setLanguage("XXX");
        uslt->setText(tl(lyrics));
        // The tag takes ownership of the new frame.
        tag.addFrame(uslt);
    }
    return true;
}

// A 2.3 tag is saved as 2.3. Other versions are saved as 2.4, a 2.2 tag included, as TagLib writes
// just these two.
TagLib::ID3v2::Version kept_version(TagLib::ID3v2::Tag& tag) {
    return tag.header()->majorVersion() == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
}

// ---- APE

bool change_ape(TagLib::APE::Tag& tag, const std::optional<EmbeddedLyrics>& found,
                std::string_view lyrics, bool blank) {
    // Keys, items and locator flags are gathered before any change, since removing an item alters
    // the map being walked.
    std::vector<TagLib::String> keys;
    std::vector<TagItem> items;
    std::vector<bool> locator;
    for (const auto& [key, item] : tag.itemListMap()) {
        ValueKind kind = item.type() == TagLib::APE::Item::Text      ? ValueKind::Text
                         : item.type() == TagLib::APE::Item::Locator ? ValueKind::Locator
                                                                     : ValueKind::Binary;
        std::string value;
        if (kind != ValueKind::Binary) {
            // Several values become one text joined by '/', so "a" and "b" are compared as "a/b".
            // If such an item is replaced, it is left with the lyrics as its single value.
            for (const auto& v : item.values()) {
                if (!value.empty()) value += '/';
                value += utf8(v);
            }
        }
        keys.push_back(item.key());
        items.push_back(make_item(TagType::APE, utf8(item.key()), std::move(value), kind));
        locator.push_back(kind == ValueKind::Locator);
    }
    Plan p = plan_change(items, found, blank, true);
    if (p.lost) return false;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Removal comes before `put`. TagLib looks up APE keys without regard to case, so an old
        // "LYRICS" and a new "Lyrics" share one place, and removing afterwards would delete the
        // new item.
        if (p.remove[i]) tag.removeItem(keys[i]);
    }
    auto put = [&](const TagLib::String& key, bool as_locator) {
        TagLib::APE::Item item(key, TagLib::StringList(tl(lyrics)));
        // A replaced locator stays a locator; a new item is plain text by default.
        if (as_locator) item.setType(TagLib::APE::Item::Locator);
        tag.setItem(key, item);
    };
    if (p.replace) put(keys[*p.replace], locator[*p.replace]);
    if (p.add_standard) put("Lyrics", false);
    return true;
}

// ---- Vorbis comments, edited in their own list so that order and key case stay

bool is_picture_key(std::string_view key) {
    std::string low = ascii_lower(key);
    return low == "metadata_block_picture" || low == "coverart";
}

// False when the found item is not in the list; `changed` tells whether anything moved.
bool change_comments(VorbisCommentList& list, const std::optional<EmbeddedLyrics>& found,
                     std::string_view lyrics, bool blank, bool& changed) {
    // The entries the reader makes items of, in its order.
    std::vector<std::size_t> entry_of;
    std::vector<TagItem> items;
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        std::string_view entry = list.entries[i];
        auto eq = entry.find('=');
        if (eq == std::string_view::npos || eq == 0 || is_picture_key(entry.substr(0, eq)))
            continue;
        entry_of.push_back(i);
        items.push_back(make_item(TagType::VorbisComments, std::string(entry.substr(0, eq)),
                                  std::string(entry.substr(eq + 1))));
    }
    Plan p = plan_change(items, found, blank, true);
    if (p.lost) return false;
    std::vector<bool> drop(list.entries.size(), false);
    for (std::size_t k = 0; k < items.size(); ++k) drop[entry_of[k]] = p.remove[k];
    changed = false;
    if (p.replace) {
        std::string& entry = list.entries[entry_of[*p.replace]];
        // The key is copied from the old entry up to and including '=', so "lyrics=old" becomes
        // "lyrics=new" with its spelling kept. The first '=' ends the key; later ones belong to
        // the value.
        std::string replaced = entry.substr(0, entry.find('=') + 1) + std::string(lyrics);
        // Writing the same lyrics again leaves this false, and callers then leave the file's bytes
        // alone.
        changed = replaced != entry;
        entry = std::move(replaced);
    }
    // The replacement was made by index above, before this loop moves entries into a shorter list
    // with other indices.
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        if (drop[i])
            changed = true;
        else
            kept.push_back(std::move(list.entries[i]));
    }
    if (p.add_standard) {
        kept.push_back("LYRICS=" + std::string(lyrics));
        changed = true;
    }
    list.entries = std::move(kept);
    return true;
}

// ---- MP4 item list

bool change_mp4(TagLib::MP4::Tag& tag, const std::optional<EmbeddedLyrics>& found,
                std::string_view lyrics, bool blank) {
    std::vector<TagLib::String> names;
    std::vector<TagItem> items;
    for (const auto& [name, item] : tag.itemMap()) {
        std::string atom = utf8(name);
        // Cover art cannot hold lyrics and is left out, so it has no place in `names` and is never
        // removed or replaced here.
        if (atom == "covr") continue;
        ValueKind kind;
        std::string value = taglib::mp4_item_value(atom, item, kind);
        names.push_back(name);
        items.push_back(
            make_item(TagType::MP4Ilst, taglib::mp4_native_name(atom), std::move(value), kind));
    }
    Plan p = plan_change(items, found, blank, false);
    if (p.lost) return false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Old items go first: when the old lyrics are under the same atom name that is added
        // below, a later removal would take the new ones away.
        if (p.remove[i]) tag.removeItem(names[i]);
    }
    const TagLib::MP4::Item text_item{TagLib::StringList(tl(lyrics))};
    if (p.replace) tag.setItem(names[*p.replace], text_item);
    if (p.add_standard) tag.setItem(TagLib::String("\251lyr", TagLib::String::Latin1), text_item);
    return true;
}

// ---- files

struct Outcome {
    std::optional<std::string> error;
};

Outcome fail(std::string_view text) {
    return {std::string(text)};
}

// Saving is tried only after the change succeeded, so a lost item leaves the stream unsaved. The
// two failures give different texts.
template <class Change, class Save>
Outcome change_and_save(Change change, Save save) {
    if (!change()) return fail(kLostItemText);
    if (!save()) return fail(kSaveFailedText);
    return {};
}

Outcome write_id3v2(TagLib::ID3v2::Tag* tag, const std::optional<EmbeddedLyrics>& found,
                    std::string_view lyrics, bool blank,
                    const std::function<bool(TagLib::ID3v2::Version)>& save) {
    if (!tag) return fail(kNoWritableLyricsTagText);
    // The version is taken before the tag is changed and handed to `save`, because each file class
    // takes it in a different call.
    const TagLib::ID3v2::Version version = kept_version(*tag);
    return change_and_save([&] { return change_id3v2(*tag, found, lyrics, blank); },
                           [&] { return save(version); });
}

// Built from pointer and length, so NUL bytes inside binary blocks are kept; byte_vector does the
// same the other way.
std::string bytes_of(const TagLib::ByteVector& v) {
    return std::string(v.data(), v.size());
}

TagLib::ByteVector byte_vector(const std::string& s) {
    return TagLib::ByteVector(s.data(), static_cast<unsigned int>(s.size()));
}

// The comment block of a FLAC file, rewritten by ourselves in the file's metadata.
Outcome write_flac_comments(ReplacementStream& stream, const std::optional<EmbeddedLyrics>& found,
                            std::string_view lyrics, bool blank) {
    auto metadata = read_flac_metadata(stream);
    if (!metadata) return fail(kInvalidText);
    // Without a comment block the list stays empty, so new lyrics become its single entry. Where
    // there are several blocks, the first is the one edited.
    VorbisCommentList list;
    for (const FlacBlock& b : metadata->blocks) {
        if (b.type != kFlacVorbisComment) continue;
        stream.seek(static_cast<long>(b.at));
        auto parsed = split_vorbis_comment_block(bytes_of(stream.readBlock(b.length)));
        if (!parsed) return fail(kInvalidText);
        list = std::move(*parsed);
        break;
    }
    bool changed = false;
    if (!change_comments(list, found, lyrics, blank, changed)) return fail(kLostItemText);
    // Returning here leaves the stream untouched and still counts as success, for example when the
    // old and new lyrics are equal.
    if (!changed) return {};
    auto block = join_vorbis_comment_block(list);
    if (!block) return fail(kFlacBlockText);
    auto rendered = render_flac_metadata(stream, *metadata, *block);
    if (!rendered) return fail(kFlacBlockText);
    // The new metadata takes the place of the bytes from `start` to `end`. This must come last, as
    // the offsets in `metadata` describe the stream before the insertion.
    stream.insert(byte_vector(*rendered), metadata->start, metadata->end - metadata->start);
    return {};
}

// An ID3v2 tag in front of a FLAC stream, rendered by TagLib and put in place of the old one;
// the FLAC metadata after it stays as it is.
Outcome write_flac_id3v2(ReplacementStream& stream, TagLib::ID3v2::Tag* tag,
                         const std::optional<EmbeddedLyrics>& found, std::string_view lyrics,
                         bool blank) {
    stream.seek(0);
    // The tag must stand at offset 0, because the insertion below replaces bytes from the start of
    // the stream.
    if (!tag || !stream.readBlock(3).startsWith("ID3")) return fail(kNoWritableLyricsTagText);
    const TagLib::ID3v2::Version version = kept_version(*tag);
    // Taken before rendering, which sets the header to the new size. The insertion needs the old
    // length: too small would leave a piece of the old tag behind, too large would eat into the
    // FLAC data.
    const unsigned long old_size = tag->header()->completeTagSize();
    if (!change_id3v2(*tag, found, lyrics, blank)) return fail(kLostItemText);
    stream.insert(tag->render(version), 0, old_size);
    return {};
}

// The comment packet of an Ogg stream (after the codec's own prefix), paged by TagLib.
Outcome write_ogg_comments(TagLib::Ogg::File& f, std::string_view prefix,
                           const std::optional<EmbeddedLyrics>& found, std::string_view lyrics,
                           bool blank) {
    // Packets count from 0, and the codec's identification header is the first, so the comments
    // are in packet 1.
    const std::string packet = bytes_of(f.packet(1));
    if (!packet.starts_with(prefix)) return fail(kInvalidText);
    auto list = split_vorbis_comment_block(std::string_view(packet).substr(prefix.size()));
    if (!list) return fail(kInvalidText);
    bool changed = false;
    if (!change_comments(*list, found, lyrics, blank, changed)) return fail(kLostItemText);
    if (!changed) return {};
    auto block = join_vorbis_comment_block(*list);
    if (!block) return fail(kSaveFailedText);
    // The prefix was cut off before parsing and must go back in front, or a decoder would not know
    // the packet.
    f.setPacket(1, byte_vector(std::string(prefix) + *block));
    // The base class writes the packet as set; the codec's own save would render TagLib's map.
    if (!f.TagLib::Ogg::File::save()) return fail(kSaveFailedText);
    return {};
}

// The first "id3 " chunk of a WAV file as stored, for the mend of its texts.
void mend_wav_id3v2(TagLib::ID3v2::Tag* tag, const std::string& path) {
    if (!tag || !taglib::has_empty_text_frames(*tag)) return;
    // The file is opened separately by path, so the position of TagLib's stream does not move. If
    // it cannot be opened or walked, the tag stays as TagLib read it.
    auto src = FileSource::open(path);
    if (!src) return;
    std::optional<std::string> raw;
    RiffVisitor visit;
    visit.id3_chunk = [&](std::string_view b) {
        // The first chunk is copied because it is used after the walk is over; later ones are
        // ignored.
        if (!raw) raw.emplace(b);
    };
    if (!walk_riff_wave(*src, visit).failed && raw) taglib::mend_nul_led_texts(*tag, *raw);
}

// Opens the stream as the song's type and sends it to the change for the target tag. Empty NUL-led
// texts are mended before a change, as otherwise the found item would not match its text, and
// saving would write the other emptied texts back as empty.
Outcome write_file(ReplacementStream& stream, const std::string& path, const FileTags& file,
                   TagType target, const std::optional<EmbeddedLyrics>& found,
                   std::string_view lyrics, bool blank) {
    using FT = FileType;
    auto* factory = TagLib::ID3v2::FrameFactory::instance();
    const auto style = TagLib::AudioProperties::Average;
    // Shared by Monkey's Audio, WavPack and Musepack files, whose TagLib classes have the same
    // calls but no common base that offers them. APETag(true) makes a tag when there is none.
    auto ape = [&](auto& f) -> Outcome {
        if (!f.isValid()) return fail(kInvalidText);
        if (target != TagType::APE) return fail(kNoWritableLyricsTagText);
        return change_and_save([&] { return change_ape(*f.APETag(true), found, lyrics, blank); },
                               [&] { return f.save(); });
    };
    auto ogg = [&](TagLib::Ogg::File& f, std::string_view prefix) -> Outcome {
        if (!f.isValid()) return fail(kInvalidText);
        if (target != TagType::VorbisComments) return fail(kNoWritableLyricsTagText);
        return write_ogg_comments(f, prefix, found, lyrics, blank);
    };
    switch (file.file_type) {
        case FT::MPEG: {
            TagLib::MPEG::File f(&stream, factory, true, style);
            // TagLib reads any bytes named .mp3; tags are written only into a file with audio.
            if (!f.isValid() || f.firstFrameOffset() < 0) return fail(kInvalidText);
            if (target == TagType::ID3v2) {
                taglib::mend_leading_tag(f.ID3v2Tag(), stream);
                return write_id3v2(f.ID3v2Tag(true), found, lyrics, blank, [&](auto version) {
                    // StripNone leaves the file's other tags in place, and DoNotDuplicate keeps
                    // TagLib from copying values between ID3v1 and ID3v2.
                    return f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, version,
                                  TagLib::File::DoNotDuplicate);
                });
            }
            if (target == TagType::APE) {
                return change_and_save(
                    [&] { return change_ape(*f.APETag(true), found, lyrics, blank); },
                    [&] {
                        return f.save(TagLib::MPEG::File::APE, TagLib::File::StripNone,
                                      TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate);
                    });
            }
            return fail(kNoWritableLyricsTagText);
        }
        case FT::FLAC: {
            // Opened to check the file and to read its ID3v2 tag. It is never saved: both FLAC
            // writers edit the stream themselves.
            TagLib::FLAC::File f(&stream, factory, true, style);
            if (!f.isValid()) return fail(kInvalidText);
            if (target == TagType::VorbisComments) {
                return write_flac_comments(stream, found, lyrics, blank);
            }
            // An ID3v2 tag in a FLAC file is only rewritten where the lyrics were found.
            if (target == TagType::ID3v2 && f.hasID3v2Tag()) {
                taglib::mend_leading_tag(f.ID3v2Tag(), stream);
                return write_flac_id3v2(stream, f.ID3v2Tag(), found, lyrics, blank);
            }
            return fail(kNoWritableLyricsTagText);
        }
        case FT::Vorbis: {
            TagLib::Ogg::Vorbis::File f(&stream, true, style);
            // The comment packet starts with a codec mark: seven bytes for Vorbis, eight for Opus,
            // and none for Speex below.
            return ogg(f, "\x03vorbis");
        }
        case FT::Opus: {
            TagLib::Ogg::Opus::File f(&stream, true, style);
            return ogg(f, "OpusTags");
        }
        case FT::Speex: {
            TagLib::Ogg::Speex::File f(&stream, true, style);
            return ogg(f, "");
        }
        case FT::MP4: {
            TagLib::MP4::File f(&stream, true, style);
            if (!f.isValid()) return fail(kInvalidText);
            if (target != TagType::MP4Ilst || !f.tag()) return fail(kNoWritableLyricsTagText);
            taglib::mend_nul_led_items(f, f.tag());
            return change_and_save([&] { return change_mp4(*f.tag(), found, lyrics, blank); },
                                   [&] { return f.save(); });
        }
        case FT::AIFF: {
            TagLib::RIFF::AIFF::File f(&stream, true, style);
            if (!f.isValid()) return fail(kInvalidText);
            if (target != TagType::ID3v2) return fail(kNoWritableLyricsTagText);
            return write_id3v2(f.tag(), found, lyrics, blank,
                               [&](auto version) { return f.save(version); });
        }
        case FT::WAV: {
            TagLib::RIFF::WAV::File f(&stream, true, style);
            if (!f.isValid()) return fail(kInvalidText);
            if (target != TagType::ID3v2) return fail(kNoWritableLyricsTagText);
            mend_wav_id3v2(f.ID3v2Tag(), path);
            return write_id3v2(f.ID3v2Tag(), found, lyrics, blank, [&](auto version) {
                // Names the ID3v2 chunk alone, and StripNone keeps an INFO chunk that is also
                // there.
                return f.save(TagLib::RIFF::WAV::File::ID3v2, TagLib::File::StripNone, version);
            });
        }
        case FT::APE: {
            TagLib::APE::File f(&stream, true, style);
            return ape(f);
        }
        case FT::WavPack: {
            TagLib::WavPack::File f(&stream, true, style);
            return ape(f);
        }
        case FT::MPC: {
            TagLib::MPC::File f(&stream, true, style);
            return ape(f);
        }
        // These types have no tag to write here and end at the error below the switch, as does a
        // target that a case turns down.
        case FT::AAC:
        case FT::Custom:
            break;
    }
    return fail(kNoWritableLyricsTagText);
}

std::size_t count_of(const FileTags& file, TagType type) {
    std::size_t n = 0;
    for (const auto& t : file.tags) n += t.type == type;
    return n;
}

// The new copy opens again as a valid file of the song's type.
bool reads_as(const std::string& new_file, FileType type) {
    // Checks the copy with the reader's own TagLib path, not with the object that wrote it.
    // Pictures are not asked for, as they do not matter to whether the file opens.
    auto src = FileSource::open(new_file);
    return src && taglib::read_with_taglib(*src, new_file, type, false).file.has_value();
}

}  // namespace

// Returns none on success. The refusals come first, before a stream is made. `file` and `found`
// should come from a reading of the song as it is now, since the found item is looked up again by
// its text.
std::optional<std::string> write_lyrics_into_tag(const std::string& path, const FileTags& file,
                                                 const std::optional<EmbeddedLyrics>& found,
                                                 std::string_view lyrics) {
    if (file.read_by_wave_fallback) return std::string(kWaveFallbackText);
    if (file.file_type == FileType::AAC) return std::string(kAdtsText);
    // Lyrics are changed in the tag they were found in, even when it is not the usual one for the
    // type; without any, the type's primary tag is used.
    const TagType target = found ? found->tag_type : primary_tag_type(file.file_type);
    if (target == TagType::RiffInfo || target == TagType::AiffText) {
        return std::string(kOwnChunkText);
    }
    if (target == TagType::ID3v1) return std::string(kId3v1Text);
    // TagLib keeps the first ID3v2 chunk of a WAV file and replaces them all on saving.
    if (file.file_type == FileType::WAV && count_of(file, TagType::ID3v2) > 1) {
        return std::string(kManyId3Text);
    }
    // TagLib ends a text at its first NUL: the tag would keep less than the reply shows.
    if (lyrics.find('\0') != std::string_view::npos) return std::string(kNulInLyricsText);

    // Blank text means removal. The trimmed view serves this test alone, and lyrics that are not
    // blank are written with their outer white space.
    const bool blank = trim_unicode_whitespace_view(lyrics).empty();
    return rewrite_song(
        path,
        [&](ReplacementStream& stream) {
            return write_file(stream, stream.name(), file, target, found, lyrics, blank).error;
        },
        [&](const std::string& new_file) { return reads_as(new_file, file.file_type); });
}

}  // namespace tavro::tags
