/*
 * Checks how one value is picked when a file carries several tags that may disagree. The helpers
 * build FileTags in memory, so no audio file is opened. Tags are searched in a fixed order of
 * preference, and the basic and detail readers take each field on its own, so one result can mix
 * tags. Embedded lyrics are instead found in passes, from standard lyrics items down to any item
 * with a time tag.
 */
#include <gtest/gtest.h>

#include "music/tags/tag_pickers.h"

using namespace tavro::tags;

namespace {

// The custom name counts for items keyed Custom. The kind keeps its default, which the readers
// treat as text; the last test sets Binary by hand.
TagItem item(ItemKey key, std::string value, std::string custom = {}, std::string desc = {}) {
    TagItem i;
    i.key = key;
    i.custom_key = std::move(custom);
    i.value = std::move(value);
    i.description = std::move(desc);
    return i;
}

Tag tag(TagType type, std::vector<TagItem> items) {
    Tag t;
    t.type = type;
    t.items = std::move(items);
    return t;
}

// The file type affects lookup as well as labelling: it decides which tag is the primary one, such
// as VorbisComments for FLAC.
FileTags file(FileType type, std::vector<Tag> tags) {
    FileTags f;
    f.file_type = type;
    f.tags = std::move(tags);
    return f;
}

}  // namespace

TEST(TagPickers, LookupOrderPutsId3v2ThenPrimaryThenInfo) {
    // The tags start in a scrambled order, with two ID3v2 tags. Only the first of these moves to
    // the front; the second stays among the leftovers, which keep their file order, giving indexes
    // 3, 2, 0, 1, 4.
    FileTags f = file(FileType::FLAC, {tag(TagType::RiffInfo, {}), tag(TagType::APE, {}),
                                       tag(TagType::VorbisComments, {}), tag(TagType::ID3v2, {}),
                                       tag(TagType::ID3v2, {})});
    auto order = ordered_tags(f);
    ASSERT_EQ(order.size(), 5u);
    // The results are pointers into f.tags, not copies, so they hold only while f lives and its
    // vector is not reallocated.
    EXPECT_EQ(order[0], &f.tags[3]);
    EXPECT_EQ(order[1], &f.tags[2]);
    EXPECT_EQ(order[2], &f.tags[0]);
    EXPECT_EQ(order[3], &f.tags[1]);
    EXPECT_EQ(order[4], &f.tags[4]);
}

TEST(TagPickers, Id3v2WinsAndApeFillsGaps) {
    // APE comes first in the file, so taking the ID3 title shows that preference beats position.
    // The ID3v2 tag has no album, and that field alone falls back to APE.
    FileTags f =
        file(FileType::MPEG, {tag(TagType::APE, {item(ItemKey::TrackTitle, "Ape title"),
                                                 item(ItemKey::AlbumTitle, "Ape album")}),
                              tag(TagType::ID3v2, {item(ItemKey::TrackTitle, "Id3 title")})});
    auto b = read_basic_tag_fields(f);
    EXPECT_EQ(b.title, "Id3 title");
    EXPECT_EQ(b.album, "Ape album");
}

TEST(TagPickers, ArtistAndAlbumArtistStandInForEachOther) {
    auto only_album_artist =
        file(FileType::MPEG, {tag(TagType::ID3v2, {item(ItemKey::AlbumArtist, "AA")})});
    EXPECT_EQ(read_basic_tag_fields(only_album_artist).artist, "AA");
    auto only_artist =
        file(FileType::MPEG, {tag(TagType::ID3v2, {item(ItemKey::TrackArtist, "TA")})});
    EXPECT_EQ(read_basic_tag_fields(only_artist).album_artist, "TA");
    // An album artist may also arrive as a custom item with a spaced, lower-case name.
    auto custom = file(FileType::MP4,
                       {tag(TagType::MP4Ilst, {item(ItemKey::Custom, "Low", "album artist")})});
    EXPECT_EQ(read_basic_tag_fields(custom).album_artist, "Low");
}

TEST(TagPickers, BlankTitleFallsThroughToTheNextTag) {
    // The NUL case needs its explicit length, since a plain literal would end at the first byte. A
    // blank value counts as absent, so the search goes on to the next tag.
    for (std::string blank : {std::string("   "), std::string("\0\0", 2)}) {
        FileTags f = file(FileType::MPEG, {tag(TagType::ID3v2, {item(ItemKey::TrackTitle, blank)}),
                                           tag(TagType::APE, {item(ItemKey::TrackTitle, "Real")})});
        EXPECT_EQ(read_basic_tag_fields(f).title, "Real");
    }
}

TEST(TagPickers, TrackAndDiscNumbers) {
    // A number with a total keeps its text, zero included: "05/12" stays as it is. A lone number
    // loses leading zeros, a plus sign and spaces, and 99999999999 survives although it does not
    // fit in 32 bits.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"05/12", "05/12"}, {"05", "5"}, {"+7", "7"}, {" 3", "3"}, {"99999999999", "99999999999"}};
    for (const auto& c : cases) {
        FileTags f =
            file(FileType::MPEG, {tag(TagType::ID3v2, {item(ItemKey::TrackNumber, c.text),
                                                       item(ItemKey::DiscNumber, c.text)})});
        auto d = read_detail_tag_fields(f);
        EXPECT_EQ(d.track_number, c.expected) << c.text;
        EXPECT_EQ(d.disc_number, c.expected) << c.text;
    }
}

TEST(TagPickers, DetailFieldsFromCustomNamesAndComments) {
    // No item uses a standard year or comment key, so both fields must come from the custom names.
    FileTags f = file(FileType::FLAC,
                      {tag(TagType::VorbisComments, {item(ItemKey::Custom, "2001", "YEAR"),
                                                     item(ItemKey::Custom, "Note", "description"),
                                                     item(ItemKey::Genre, "Pop")})});
    auto d = read_detail_tag_fields(f);
    EXPECT_EQ(d.year, "2001");
    EXPECT_EQ(d.comment, "Note");
    EXPECT_EQ(d.genre, "Pop");
}

TEST(TagPickers, EmbeddedLyricsPasses) {
    // Pass 1: a standard lyrics item anywhere wins over a comment.
    auto standard = file(
        FileType::MPEG,
        {tag(TagType::ID3v2, {item(ItemKey::Comment, "a\nb"), item(ItemKey::Lyrics, " words ")})});
    // The two-line comment stands first in the tag and would qualify by itself, so this shows the
    // passes run in order. The spaces around the words are trimmed.
    auto l = read_embedded_lyrics(standard);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->text, "words");
    EXPECT_EQ(l->item_key, ItemKey::Lyrics);

    // Pass 2: a two-line comment; a one-line comment only with a time tag.
    auto comment = file(FileType::MPEG,
                        {tag(TagType::ID3v2, {item(ItemKey::Comment, "one\ntwo", {}, "Lyrics")})});
    l = read_embedded_lyrics(comment);
    ASSERT_TRUE(l);
    // The result names its source as well as the text: key, description, custom name and tag type
    // tell which item the lyrics came from.
    EXPECT_EQ(l->item_key, ItemKey::Comment);
    EXPECT_EQ(l->description, "Lyrics");
    EXPECT_FALSE(read_embedded_lyrics(
        file(FileType::MPEG, {tag(TagType::ID3v2, {item(ItemKey::Comment, "one")})})));

    // A custom LYRICS item of one plain line is not lyrics.
    EXPECT_FALSE(read_embedded_lyrics(
        file(FileType::FLAC,
             {tag(TagType::VorbisComments, {item(ItemKey::Custom, "plain", "LYRICS")})})));

    // Pass 3: any item with a time tag.
    auto timed =
        file(FileType::FLAC,
             {tag(TagType::VorbisComments, {item(ItemKey::Custom, "[01:02.03]x", "NOTES")})});
    // The text is one line under a name unrelated to lyrics, so only its time tag can qualify it.
    l = read_embedded_lyrics(timed);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->custom_key, "NOTES");
    EXPECT_EQ(l->tag_type, TagType::VorbisComments);
}

TEST(TagPickers, BinaryItemsAreSkipped) {
    TagItem bin = item(ItemKey::TrackTitle, "bytes");
    bin.kind = ValueKind::Binary;
    auto f = file(FileType::MPEG, {tag(TagType::ID3v2, {bin})});
    // The item holds a non-empty value, yet the title stays unset: the kind decides, not the
    // content.
    EXPECT_FALSE(read_basic_tag_fields(f).title);
}
