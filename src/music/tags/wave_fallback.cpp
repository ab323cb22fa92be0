/*
 * Collects the tags of a WAV file from its RIFF chunks. The path overload opens the file and
 * passes it to the ByteSource overload, which rewinds it and lets walk_riff_wave call back for ID3
 * and info chunks. ID3 bytes go through read_wav_id3_chunk, which parses them, cleans the text and
 * appends a Tag to the same list that the info handler fills. The result counts only if the walk
 * succeeds and the list is not empty.
 */
#include "music/tags/wave_fallback.h"

#include "music/tags/riff_walker.h"
#include "music/tags/tag_pickers.h"
#include "music/tags/tag_text.h"
#include "music/tags/taglib_reader.h"

namespace tavro::tags {

namespace {

// Absent text and text that cleans down to nothing both add no item, so callers pass optional
// frames on unchecked.
void push_text_item(Tag& tag, ItemKey key, const std::optional<std::string>& text) {
    if (!text) return;
    std::string cleaned = clean_tag_text(*text);
    if (cleaned.empty()) return;
    TagItem item;
    item.key = key;
    item.value = std::move(cleaned);
    tag.items.push_back(std::move(item));
}

const taglib::Id3Frame* first_frame(const taglib::Id3v2Contents& c, std::string_view id) {
    for (const auto& f : c.frames) {
        if (f.id == id) return &f;
    }
    return nullptr;
}

std::optional<std::string> frame_text(const taglib::Id3v2Contents& c, std::string_view id) {
    const auto* f = first_frame(c, id);
    if (!f) return std::nullopt;
    return f->text;
}

// Keeps the part before a slash, so "3/12" is cut to "3" before cleaning; text without a slash is
// used whole.
std::optional<std::string> first_number(const taglib::Id3v2Contents& c, std::string_view id) {
    auto text = frame_text(c, id);
    if (!text) return std::nullopt;
    std::string_view t(*text);
    if (auto slash = t.find('/'); slash != std::string_view::npos) t = t.substr(0, slash);
    return numeric_text(clean_tag_text(t));
}

}  // namespace

void read_wav_id3_chunk(std::string_view bytes, bool read_pictures, std::vector<Tag>& tags) {
    auto contents = taglib::parse_id3v2(bytes, read_pictures);
    if (!contents) return;
    Tag tag;
    tag.type = TagType::ID3v2;
    push_text_item(tag, ItemKey::TrackTitle, frame_text(*contents, "TIT2"));
    push_text_item(tag, ItemKey::TrackArtist, frame_text(*contents, "TPE1"));
    push_text_item(tag, ItemKey::AlbumTitle, frame_text(*contents, "TALB"));
    // A zero year means no date; without this test it would be written as the text "0".
    if (contents->year) push_text_item(tag, ItemKey::RecordingDate, std::to_string(contents->year));
    push_text_item(tag, ItemKey::TrackNumber, first_number(*contents, "TRCK"));
    push_text_item(tag, ItemKey::DiscNumber, first_number(*contents, "TPOS"));
    // Unlike the title or artist, where the first frame with the id decides, each COMM frame with
    // usable text becomes its own item.
    for (const auto& f : contents->frames) {
        if (f.id == "COMM") push_text_item(tag, ItemKey::Comment, f.text);
    }
    for (const auto& f : contents->frames) {
        if (f.id == "USLT") push_text_item(tag, ItemKey::Lyrics, f.text);
    }
    if (read_pictures) {
        for (const auto& f : contents->frames) {
            if (!f.picture) continue;
            Picture p = *f.picture;
            if (p.description) {
                std::string d = clean_tag_text(*p.description);
                p.description = d.empty() ? std::nullopt : std::optional<std::string>(d);
            }
            tag.pictures.push_back(std::move(p));
        }
    }
    // Appended even when no field was filled, so a chunk that parses is enough for
    // read_wave_fallback to return a result.
    tags.push_back(std::move(tag));
}

std::optional<FileTags> read_wave_fallback(ByteSource& src, bool read_pictures) {
    FileTags out;
    out.file_type = FileType::WAV;
    out.read_by_wave_fallback = true;
    RiffVisitor visit;
    visit.leading_id3 = [&](std::string_view b) { read_wav_id3_chunk(b, read_pictures, out.tags); };
    // Both places an ID3 tag can turn up share one handler. It holds references to locals, which
    // is fine because the visitor does not outlive this function.
    visit.id3_chunk = visit.leading_id3;
    visit.info = [&](Tag t) { out.tags.push_back(std::move(t)); };
    if (!src.seek(0)) return std::nullopt;
    RiffWalk walk = walk_riff_wave(src, visit);
    if (walk.failed || out.tags.empty()) return std::nullopt;
    return out;
}

std::optional<FileTags> read_wave_fallback(const std::string& path, bool read_pictures) {
    auto src = FileSource::open(path);
    if (!src) return std::nullopt;
    return read_wave_fallback(*src, read_pictures);
}

}  // namespace tavro::tags
