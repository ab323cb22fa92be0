/*
 * Settles the file's type, picks a reader for it and returns either the tags or an error message.
 * Content decides the type before the extension does. AAC is read here from its leading ID3v2
 * block, and the other types go through TagLib; for WAV its tags are then replaced by those of our
 * own chunk walk, and for AIFF text chunks are added. Failures in reading go through fallback_or,
 * which gives files named .wav or .wave a second chance.
 */
#include "music/tags/tag_reader.h"

#include "music/tags/aiff_text.h"
#include "music/tags/content_sniff.h"
#include "music/tags/large_reads.h"
#include "music/tags/riff_walker.h"
#include "music/tags/taglib_reader.h"
#include "music/tags/wave_fallback.h"
#include "support/icu/unicode_text.h"

namespace tavro::tags {

namespace {

// Empty when the last dot belongs to a folder ("/a.b/song") or opens the file name (".flac");
// "Song.MP3" gives "mp3".
std::string lower_extension(const std::string& path) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1)) {
        return {};
    }
    return ascii_lower(path.substr(dot + 1));
}

// ADTS has no TagLib reader: a leading ID3v2 block is all the tags it carries.
FileTags read_adts(ByteSource& src, std::uint64_t id3_length, bool read_pictures) {
    FileTags out;
    out.file_type = FileType::AAC;
    // With no block, or one that cannot be read or parsed, the answer is still a valid FileTags,
    // only without tags.
    if (id3_length && src.seek(0)) {
        if (auto block = read_chunk_bytes(src, id3_length)) {
            if (auto c = taglib::parse_id3v2(*block, read_pictures)) {
                out.tags.push_back(taglib::id3v2_to_tag(std::move(*c), read_pictures));
            }
        }
    }
    return out;
}

// WAV tag chunks in file order, INFO text decoded as legacy text where it is not UTF-8.
std::optional<std::vector<Tag>> wav_chunk_tags(ByteSource& src, bool read_pictures) {
    std::vector<Tag> tags;
    // leading_id3 stays unset, because a file with such a block does not have RIFF at its start
    // and is turned down below. The callbacks run during the walk, so capturing `tags` by
    // reference holds.
    RiffVisitor visit;
    visit.id3_chunk = [&](std::string_view b) {
        if (auto c = taglib::parse_id3v2(b, read_pictures))
            tags.push_back(taglib::id3v2_to_tag(std::move(*c), read_pictures));
    };
    visit.info = [&](Tag t) { tags.push_back(std::move(t)); };
    // The source has been shared with earlier readers and may stand anywhere.
    if (!src.seek(0)) return std::nullopt;
    RiffWalk walk = walk_riff_wave(src, visit);
    if (walk.failed || !walk.riff_at_start) return std::nullopt;
    return tags;
}

}  // namespace

std::variant<FileTags, TagReadError> read_tagged_file(const std::string& path, bool read_pictures) {
    LargeReadScope scope;
    auto src = FileSource::open(path);
    if (!src) return TagReadError{"cannot open the file"};
    const std::string ext = lower_extension(path);
    const bool wave_ext = ext == "wav" || ext == "wave";
    Sniffed sniffed = sniff_file_type(*src);
    std::optional<FileType> type = sniffed.type ? sniffed.type : type_from_extension(ext);
    if (!type) return TagReadError{"unsupported file type"};

    auto fallback_or = [&](TagReadError err) -> std::variant<FileTags, TagReadError> {
        if (wave_ext) {
            if (auto f = read_wave_fallback(*src, read_pictures)) return std::move(*f);
        }
        return err;
    };

    if (*type == FileType::AAC) {
        // The extension alone is not enough for AAC: the content must have been recognised as
        // well.
        if (sniffed.type != FileType::AAC) return fallback_or({"not an ADTS stream"});
        return read_adts(*src, sniffed.id3_length, read_pictures);
    }
    taglib::ReadResult r = taglib::read_with_taglib(*src, path, *type, read_pictures);
    if (!r.file) return fallback_or({r.error});
    FileTags file = std::move(*r.file);
    file.type_from_content = sniffed.type.has_value();
    if (*type == FileType::WAV) {
        auto chunk_tags = wav_chunk_tags(*src, read_pictures);
        // TagLib accepts a WAV that does not begin with RIFF/WAVE, and may see no tag where
        // our walk sees one; both count as TagLib failing on the file.
        if (wave_ext && (!chunk_tags || (!r.taglib_found_tags && !chunk_tags->empty()))) {
            return fallback_or({"the file is not a valid WAV file"});
        }
        // Replaces TagLib's tags, as adding to them would list the same chunks twice. If the walk
        // gave nothing and the name is not .wav or .wave, TagLib's tags stay.
        if (chunk_tags) file.tags = std::move(*chunk_tags);
    } else if (*type == FileType::AIFF) {
        if (auto text = read_aiff_text_chunks(*src)) file.tags.push_back(std::move(*text));
    }
    return file;
}

}  // namespace tavro::tags
