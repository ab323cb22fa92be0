#include "music/tags/lyrics_tag_writer.h"

#include <unistd.h>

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
#include <taglib/tfilestream.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/urllinkframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include "base/regular_file.h"
#include "music/tags/generic_keys.h"
#include "music/tags/tag_text.h"
#include "music/tags/taglib_items.h"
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

TagLib::String tl(std::string_view utf8) {
    return TagLib::String(std::string(utf8), TagLib::String::UTF8);
}

std::string utf8(const TagLib::String& s) {
    return s.to8Bit(true);
}

bool same_key(const TagItem& item, const EmbeddedLyrics& found, bool keys_ignore_case) {
    if (item.key != found.item_key) return false;
    if (item.key != ItemKey::Custom) return true;
    return keys_ignore_case ? ascii_lower(item.custom_key) == ascii_lower(found.custom_key)
                            : item.custom_key == found.custom_key;
}

// What happens to each item of the target tag, in the reader's names for them.
struct Plan {
    std::vector<bool> remove;
    std::optional<std::size_t> replace;  // takes the lyrics in place
    bool add_standard = false;           // append one standard lyrics item
    bool lost = false;                   // the found item is not in this tag
};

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
        if (clean_tag_text(item.value) == found->text) self = i;
    }
    if (!self) {
        p.lost = true;
        return p;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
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
    if (auto* uslt = dynamic_cast<I::UnsynchronizedLyricsFrame*>(frame)) {
        uslt->setText(tl(text));
        uslt->setDescription(tl(description));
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
    std::vector<I::Frame*> frames(tag.frameList().begin(), tag.frameList().end());
    std::vector<TagItem> items;
    for (const I::Frame* f : frames) items.push_back(taglib::id3v2_frame_item(*f));
    Plan p = plan_change(items, found, blank, false);
    if (p.lost) return false;
    if (p.replace) set_frame_text(frames[*p.replace], lyrics, found->description);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (p.remove[i]) tag.removeFrame(frames[i], true);
    }
    if (p.add_standard) {
        auto* uslt = new I::UnsynchronizedLyricsFrame(TagLib::String::UTF8);
        uslt->setLanguage("XXX");
        uslt->setText(tl(lyrics));
        tag.addFrame(uslt);
    }
    return true;
}

TagLib::ID3v2::Version kept_version(TagLib::ID3v2::Tag& tag) {
    return tag.header()->majorVersion() == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
}

// ---- APE

bool change_ape(TagLib::APE::Tag& tag, const std::optional<EmbeddedLyrics>& found,
                std::string_view lyrics, bool blank) {
    std::vector<TagLib::String> keys;
    std::vector<TagItem> items;
    std::vector<bool> locator;
    for (const auto& [key, item] : tag.itemListMap()) {
        ValueKind kind = item.type() == TagLib::APE::Item::Text      ? ValueKind::Text
                         : item.type() == TagLib::APE::Item::Locator ? ValueKind::Locator
                                                                     : ValueKind::Binary;
        std::string value;
        if (kind != ValueKind::Binary) {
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
        if (p.remove[i]) tag.removeItem(keys[i]);
    }
    auto put = [&](const TagLib::String& key, bool as_locator) {
        TagLib::APE::Item item(key, TagLib::StringList(tl(lyrics)));
        if (as_locator) item.setType(TagLib::APE::Item::Locator);
        tag.setItem(key, item);
    };
    if (p.replace) put(keys[*p.replace], locator[*p.replace]);
    if (p.add_standard) put("Lyrics", false);
    return true;
}

// ---- Vorbis comments

bool change_xiph(TagLib::Ogg::XiphComment& xiph, const std::optional<EmbeddedLyrics>& found,
                 std::string_view lyrics, bool blank) {
    struct Field {
        TagLib::String key;
        std::size_t first;  // index of its first value in `items`
        std::size_t count;
    };
    std::vector<Field> fields;
    std::vector<TagItem> items;
    std::vector<TagLib::String> values;
    for (const auto& [key, list] : xiph.fieldListMap()) {
        fields.push_back({key, items.size(), list.size()});
        for (const auto& v : list) {
            items.push_back(make_item(TagType::VorbisComments, utf8(key), utf8(v)));
            values.push_back(v);
        }
    }
    Plan p = plan_change(items, found, blank, true);
    if (p.lost) return false;
    if (p.replace) values[*p.replace] = tl(lyrics);
    for (const Field& f : fields) {
        bool changed = false;
        for (std::size_t i = f.first; i < f.first + f.count; ++i) {
            changed = changed || p.remove[i] || p.replace == i;
        }
        if (!changed) continue;
        xiph.removeFields(f.key);
        for (std::size_t i = f.first; i < f.first + f.count; ++i) {
            if (!p.remove[i]) xiph.addField(f.key, values[i], false);
        }
    }
    if (p.add_standard) xiph.addField("LYRICS", tl(lyrics), false);
    return true;
}

// ---- MP4 item list

bool change_mp4(TagLib::MP4::Tag& tag, const std::optional<EmbeddedLyrics>& found,
                std::string_view lyrics, bool blank) {
    std::vector<TagLib::String> names;
    std::vector<TagItem> items;
    for (const auto& [name, item] : tag.itemMap()) {
        std::string atom = utf8(name);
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
    const TagLib::ID3v2::Version version = kept_version(*tag);
    return change_and_save([&] { return change_id3v2(*tag, found, lyrics, blank); },
                           [&] { return save(version); });
}

Outcome write_file(TagLib::IOStream& stream, const FileTags& file, TagType target,
                   const std::optional<EmbeddedLyrics>& found, std::string_view lyrics,
                   bool blank) {
    using FT = FileType;
    auto* factory = TagLib::ID3v2::FrameFactory::instance();
    const auto style = TagLib::AudioProperties::Average;
    auto ape = [&](auto& f) -> Outcome {
        if (!f.isValid()) return fail(kInvalidText);
        if (target != TagType::APE) return fail(kNoWritableLyricsTagText);
        return change_and_save([&] { return change_ape(*f.APETag(true), found, lyrics, blank); },
                               [&] { return f.save(); });
    };
    auto ogg = [&](TagLib::Ogg::File& f) -> Outcome {
        if (!f.isValid()) return fail(kInvalidText);
        auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(f.tag());
        if (target != TagType::VorbisComments || !xiph) return fail(kNoWritableLyricsTagText);
        return change_and_save([&] { return change_xiph(*xiph, found, lyrics, blank); },
                               [&] { return f.save(); });
    };
    switch (file.file_type) {
        case FT::MPEG: {
            TagLib::MPEG::File f(&stream, factory, true, style);
            // TagLib reads any bytes named .mp3; tags are written only into a file with audio.
            if (!f.isValid() || f.firstFrameOffset() < 0) return fail(kInvalidText);
            if (target == TagType::ID3v2) {
                return write_id3v2(f.ID3v2Tag(true), found, lyrics, blank, [&](auto version) {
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
            TagLib::FLAC::File f(&stream, factory, true, style);
            if (!f.isValid()) return fail(kInvalidText);
            if (target == TagType::VorbisComments) {
                return change_and_save(
                    [&] { return change_xiph(*f.xiphComment(true), found, lyrics, blank); },
                    [&] { return f.save(); });
            }
            // An ID3v2 tag in a FLAC file is only rewritten where the lyrics were found.
            if (target == TagType::ID3v2 && f.hasID3v2Tag()) {
                return write_id3v2(f.ID3v2Tag(), found, lyrics, blank,
                                   [&](auto) { return f.save(); });
            }
            return fail(kNoWritableLyricsTagText);
        }
        case FT::Vorbis: {
            TagLib::Ogg::Vorbis::File f(&stream, true, style);
            return ogg(f);
        }
        case FT::Opus: {
            TagLib::Ogg::Opus::File f(&stream, true, style);
            return ogg(f);
        }
        case FT::Speex: {
            TagLib::Ogg::Speex::File f(&stream, true, style);
            return ogg(f);
        }
        case FT::MP4: {
            TagLib::MP4::File f(&stream, true, style);
            if (!f.isValid()) return fail(kInvalidText);
            if (target != TagType::MP4Ilst || !f.tag()) return fail(kNoWritableLyricsTagText);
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
            return write_id3v2(f.ID3v2Tag(), found, lyrics, blank, [&](auto version) {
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

}  // namespace

std::optional<std::string> write_lyrics_into_tag(const std::string& path, const FileTags& file,
                                                 const std::optional<EmbeddedLyrics>& found,
                                                 std::string_view lyrics) {
    if (file.read_by_wave_fallback) return std::string(kWaveFallbackText);
    if (file.file_type == FileType::AAC) return std::string(kAdtsText);
    const TagType target = found ? found->tag_type : primary_tag_type(file.file_type);
    if (target == TagType::RiffInfo || target == TagType::AiffText) {
        return std::string(kOwnChunkText);
    }
    if (target == TagType::ID3v1) return std::string(kId3v1Text);
    // TagLib keeps the first ID3v2 chunk of a WAV file and replaces them all on saving.
    if (file.file_type == FileType::WAV && count_of(file, TagType::ID3v2) > 1) {
        return std::string(kManyId3Text);
    }

    OpenedFile opened = open_regular_file_for_update(path);
    if (!opened) return file_error_text(opened.error);
    const int fd = opened.fd.release();
    // The stream owns the descriptor from here and closes it.
    TagLib::FileStream stream(fd, false);
    if (!stream.isOpen()) {
        ::close(fd);
        return std::string(kSaveFailedText);
    }
    if (stream.readOnly()) return std::string(kSaveFailedText);
    const bool blank = trim_unicode_whitespace_view(lyrics).empty();
    return write_file(stream, file, target, found, lyrics, blank).error;
}

}  // namespace tavro::tags
