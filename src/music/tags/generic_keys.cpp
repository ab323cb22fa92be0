/*
 * Translates the field names of each tag format into the generic keys, through one constant table
 * per format. generic_key_for lowers the name and picks the table by tag type; make_item builds on
 * it and keeps the original name when no entry matches. A name is only looked up in its own
 * format's table, so the same word can have different meanings in two formats.
 */
#include "music/tags/generic_keys.h"

#include "support/icu/unicode_text.h"

namespace tavro::tags {

namespace {

struct Entry {
    // Compared byte for byte with a lowered name, so an entry with a capital letter would never
    // match.
    std::string_view name;  // lower case
    ItemKey key;
};

using K = ItemKey;

// Frames without an entry, such as TPE3, become custom items under their own name.
constexpr Entry kId3v2[] = {
    {"tit2", K::TrackTitle},    {"tpe1", K::TrackArtist},
    {"talb", K::AlbumTitle},    {"toal", K::OriginalAlbumTitle},
    {"tpe2", K::AlbumArtist},   {"tcom", K::Composer},
    {"tdrc", K::RecordingDate}, {"trck", K::TrackNumber},
    {"tpos", K::DiscNumber},    {"tcon", K::Genre},
    {"comm", K::Comment},       {"uslt", K::Lyrics},
};
constexpr Entry kVorbis[] = {
    {"title", K::TrackTitle},        {"artist", K::TrackArtist},  {"album", K::AlbumTitle},
    {"albumartist", K::AlbumArtist}, {"performer", K::Performer}, {"composer", K::Composer},
    {"date", K::RecordingDate},      {"year", K::Year},           {"tracknumber", K::TrackNumber},
    {"discnumber", K::DiscNumber},   {"genre", K::Genre},         {"comment", K::Comment},
    {"lyrics", K::Lyrics},
};
constexpr Entry kMp4[] = {
    {"\xc2\xa9nam", K::TrackTitle},
    {"\xc2\xa9"
     "art",
     K::TrackArtist},
    {"\xc2\xa9"
     "alb",
     K::AlbumTitle},
    {"aart", K::AlbumArtist},
    {"\xc2\xa9wrt", K::Composer},
    {"\xc2\xa9"
     "day",
     K::RecordingDate},
    {"trkn", K::TrackNumber},
    {"disk", K::DiscNumber},
    {"\xc2\xa9gen", K::Genre},
    {"\xc2\xa9"
     "cmt",
     K::Comment},
    {"desc", K::Description},
    {"\xc2\xa9lyr", K::Lyrics},
};
// Two spellings of the album artist share one key. "year" maps to Year here, not to RecordingDate
// as the date fields of other formats do.
constexpr Entry kApe[] = {
    {"title", K::TrackTitle},
    {"artist", K::TrackArtist},
    {"album", K::AlbumTitle},
    {"album artist", K::AlbumArtist},
    {"albumartist", K::AlbumArtist},
    {"performer", K::Performer},
    {"composer", K::Composer},
    {"year", K::Year},
    {"track", K::TrackNumber},
    {"disc", K::DiscNumber},
    {"genre", K::Genre},
    {"comment", K::Comment},
    {"lyrics", K::Lyrics},
};
// Both iprt and itrk give the track number, so one tag can yield two items with that key.
constexpr Entry kInfo[] = {
    {"inam", K::TrackTitle},  {"iart", K::TrackArtist},   {"iprd", K::AlbumTitle},
    {"imus", K::Composer},    {"icrd", K::RecordingDate}, {"iprt", K::TrackNumber},
    {"itrk", K::TrackNumber}, {"ignr", K::Genre},         {"icmt", K::Comment},
};
constexpr Entry kId3v1[] = {
    {"title", K::TrackTitle},   {"artist", K::TrackArtist},      {"album", K::AlbumTitle},
    {"date", K::RecordingDate}, {"tracknumber", K::TrackNumber}, {"genre", K::Genre},
    {"comment", K::Comment},
};
constexpr Entry kAiff[] = {
    {"name", K::TrackTitle},
    {"auth", K::TrackArtist},
    {"anno", K::Comment},
};

// The array size is deduced, so tables of different lengths share this scan and a new entry needs
// no other change. The first match wins.
template <std::size_t N>
ItemKey lookup(const Entry (&table)[N], std::string_view lower) {
    for (const auto& e : table) {
        if (e.name == lower) return e.key;
    }
    return K::Custom;
}

}  // namespace

ItemKey generic_key_for(TagType type, std::string_view native_name) {
    std::string lower = ascii_lower(native_name);
    // There is no default case, which lets the compiler warn when a new TagType has no table; such
    // a value would end as Custom.
    switch (type) {
        case TagType::ID3v2:
            return lookup(kId3v2, lower);
        case TagType::VorbisComments:
            return lookup(kVorbis, lower);
        case TagType::MP4Ilst:
            return lookup(kMp4, lower);
        case TagType::APE:
            return lookup(kApe, lower);
        case TagType::RiffInfo:
            return lookup(kInfo, lower);
        case TagType::ID3v1:
            return lookup(kId3v1, lower);
        case TagType::AiffText:
            return lookup(kAiff, lower);
    }
    return K::Custom;
}

TagItem make_item(TagType type, std::string_view native_name, std::string value, ValueKind kind) {
    TagItem item;
    item.key = generic_key_for(type, native_name);
    // The name is stored with its original case, not the lowered form used for the lookup. For a
    // known key custom_key stays empty.
    if (item.key == ItemKey::Custom) item.custom_key = std::string(native_name);
    item.kind = kind;
    item.value = std::move(value);
    return item;
}

}  // namespace tavro::tags
