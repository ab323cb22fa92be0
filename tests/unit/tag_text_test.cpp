/*
 * Checks the small text rules behind tag reading: spotting LRC time tags, judging whether text or
 * a name suggests lyrics, and cleaning stored values.
 */
#include <gtest/gtest.h>

#include "music/tags/tag_text.h"

using namespace tavro::tags;

TEST(TagText, LrcTimestamps) {
    // Minutes may have one to three digits here, but "[00:1.23]" fails for its single seconds
    // digit, and a dot needs digits after it.
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"[00:12.34]", true},     {"[1:05]", true},      {"[123:45.678]", true},
        {"x [01:02.03] y", true}, {"[00:1.23]", false},  {"[00:12.]", false},
        {"[ar:Someone]", false},  {"[00:12:34]", false}, {"[:12]", false},
        {"[00:12", false},        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(has_lrc_timestamp(c.text), c.expected) << c.text;
}

TEST(TagText, LyricsLikeText) {
    EXPECT_TRUE(looks_like_lyrics_text("line one\nline two"));
    // Blank lines do not count: this has two lines with text, while "one" followed by whitespace
    // lines has one.
    EXPECT_TRUE(looks_like_lyrics_text("one\r\n\r\ntwo\r\n"));
    EXPECT_FALSE(looks_like_lyrics_text("just one line"));
    EXPECT_FALSE(looks_like_lyrics_text("one\n   \n\t"));
    EXPECT_TRUE(looks_like_lyrics_text("[00:01.00]single"));
}

TEST(TagText, KeysAndDescriptions) {
    for (const char* k : {"lrc", "Lyric", "LYRICS", "klyric", "SyncedLyrics", "UNSYNCEDLYRICS"}) {
        EXPECT_TRUE(is_lyrics_item_key(k)) << k;
    }
    EXPECT_FALSE(is_lyrics_item_key("LYRICS2"));
    EXPECT_TRUE(description_mentions_lyrics("  my lyrics "));
    EXPECT_TRUE(description_mentions_lyrics("LRC file"));
    EXPECT_FALSE(description_mentions_lyrics("notes"));
}

TEST(TagText, CleaningRemovesNulsThenUnicodeSpace) {
    // The 13 bytes include the literal's own ending NUL. NULs must go first, or those at the end
    // would shield the wide space from trimming.
    EXPECT_EQ(clean_tag_text(std::string("\0\0 Title\u3000\0", 13)), "Title");
    EXPECT_EQ(clean_tag_text(std::string("\0\0", 2)), "");
    EXPECT_EQ(clean_tag_text("   "), "");
    EXPECT_EQ(clean_tag_text("a\0b"), "a");  // literal ends at the NUL
}
