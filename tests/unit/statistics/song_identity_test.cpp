/*
 * Turns song tags into normalized text keys and uses them to find a song again in the library. The
 * first tests cover the pure steps: folding text, joining keys, building an identity from raw tags
 * and reading track numbers. The IdentityIndex tests then load the songs table into an index and
 * look identities up, first by the strict key, then without the album, then by title and duration
 * alone. A key shared by several songs matches none of them.
 */
#include "statistics/song_identity.h"

#include <gtest/gtest.h>

#include "statistics/library_identity_index.h"
#include "stats_db_fixture.h"

namespace tavro {
namespace {

TEST(SongIdentity, StatKeysFoldCaseAndSpacingButNothingElse) {
    // Outer blanks are dropped, each inner run of White_Space becomes one plain space, and letters
    // are lowercased. Accents, slashes and full-width forms stay, so "ete" and "été" remain
    // different keys.
    const std::pair<const char*, const char*> cases[] = {
        {"  The  Quiet  Hours ", "the quiet hours"},
        {"Hello World \t", "hello world"},
        {"\xC2\xA0"
         "ÉTÉ\xE3\x80\x80"
         "été\xE2\x80\xA8",
         "été été"},  // NBSP, U+3000, U+2028
        {"ete", "ete"},
        {"ΟΔΟΣ ΣΟΦΙΑΣ", "οδος σοφιας"},  // a capital sigma ends a word as ς
        {"Day/Night", "day/night"},
        {"Ｆｕｌｌ｜Width", "ｆｕｌｌ｜width"},
        {"a\x1f"
         "b",
         "a\x1f"
         "b"},  // not White_Space
        {"   ", ""},
        {"", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(normalize_stat_key(in), out) << in;
}

TEST(SongIdentity, TheThreeKeysOfAnIdentity) {
    // The track number 7 appears in none of the keys. The loose key leaves out the album, and the
    // title key leaves out the artist as well.
    SongIdentity id{"Night  Drive", "Sample Band", "Night Drive", 643000, 7};
    EXPECT_EQ(make_song_identity_key(id), "night drive|sample band|night drive|643000");
    EXPECT_EQ(loose_identity_key(id), "night drive|sample band|643000");
    EXPECT_EQ(title_duration_key(id), "night drive|643000");
    // Empty parts keep their separators, so the fields stay in place: an empty album gives
    // "abc||0". A negative duration is written as 0, as the next case shows.
    EXPECT_EQ(make_song_identity_key({" Blue  Sky", "ABC", "", 0, {}}), "blue sky|abc||0");
    EXPECT_EQ(make_song_identity_key({"t", "", "", -5, {}}), "t|||0");
    // Words are not escaped, so these two collide.
    EXPECT_EQ(loose_identity_key({"a|b", "c", "", 1, {}}),
              loose_identity_key({"a", "b|c", "", 1, {}}));
}

TEST(SongIdentity, BuildTrimsAndFallsBackToTheFileStem) {
    struct Case {
        const char* title;
        const char* path;
        const char* expected;
    } cases[] = {
        {"  Song ", "/m/x.mp3", "Song"},
        {" \t", "/m/Artist - Song.flac", "Artist - Song"},
        {"", "/m/.hidden", ".hidden"},
        {"", "/m/a.b.c", "a.b"},
        {"", "/m/dir/", "dir"},
        {"", "/m/back\\slash.mp3", "back\\slash"},  // '\' is a name character here
        {"", "", "Unknown"},
        {"", "/", "Unknown"},
        {"", "/m/..", "Unknown"},
    };
    for (const auto& c : cases) {
        // Artist and album lose their outer blanks, the ideographic space included, and the
        // duration of -3 becomes 0. The path matters only when the trimmed title is empty; then
        // the file name without its last extension is used, so "a.b.c" gives "a.b".
        auto id = build_song_identity(c.title, " A ", " B\xE3\x80\x80", -3, 4, c.path);
        EXPECT_EQ(id.title, c.expected) << c.path;
        EXPECT_EQ(id.artist, "A");
        EXPECT_EQ(id.album, "B");
        EXPECT_EQ(id.duration_ms, 0);
        EXPECT_EQ(id.track_number, 4);
    }
}

TEST(SongIdentity, TrackNumbers) {
    // Only digits at the very start count, and reading stops at the first other character, so
    // "3/12" gives 3. A leading blank or sign gives no number. The largest signed 64-bit value
    // still fits, while a longer number that overflows gives nullopt rather than a clamped value.
    const std::pair<std::optional<std::string>, std::optional<std::int64_t>> cases[] = {
        {"3/12", 3},
        {"07", 7},
        {"12abc", 12},
        {"1\\2", 1},
        {"9223372036854775807", 9223372036854775807},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {" 3", std::nullopt},
        {"A1", std::nullopt},
        {"-1", std::nullopt},
        {"/3", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(parse_track_number(in), out) << in.value_or("null");
}

class IdentityIndex : public testing_support::StatsDb {
  protected:
    std::optional<std::string> match(const SongIdentity& id) {
        return with([&](sql::Connection& c) -> std::optional<std::string> {
            // The index is loaded anew for each lookup, so it reflects the songs present at that
            // moment.
            auto m = match_library_song(load_library_identity_index(c), id);
            if (!m) return std::nullopt;
            return m->path;
        });
    }
};

TEST_F(IdentityIndex, EachTierMatchesOnlyAKeyHeldByOneSong) {
    // Library durations are in seconds and identities use milliseconds, so 215 here has to be
    // matched with 215000. Songs a and b differ only in album, and c and d share all their tags.
    add_song("/m/a.mp3", "title = 'Same', artist = 'Band', album = 'X', duration = 215");
    add_song("/m/b.mp3", "title = 'Same', artist = 'Band', album = 'Y', duration = 215");
    add_song("/m/c.mp3", "title = 'Twin', artist = 'P', album = 'Z', duration = 100");
    add_song("/m/d.mp3", "title = 'Twin', artist = 'P', album = 'Z', duration = 100");
    // The trailing blank is folded away in the key, and the NULL album and duration count as ""
    // and 0.
    add_song("/m/e.mp3", "title = 'Solo ', artist = 'Q', album = NULL, duration = NULL");
    add_song("/m/f.mp3", "title = 'Other', artist = 'R', duration = 'abc'");  // skipped
    add_song("/m/g.mp3", "title = 'Loose', artist = 'S', album = 'One', duration = 60");
    add_song("/m/h.mp3", "title = 'Loose', artist = 'T', album = 'Two', duration = 60");

    EXPECT_EQ(match({"same", "BAND", "x", 215000, {}}), "/m/a.mp3");    // strict
    // No song has this strict key. Both a and b hold "same|band|215000" and "same|215000", so the
    // wider tiers are ambiguous and give nothing.
    EXPECT_EQ(match({"Same", "Band", "Z", 215000, {}}), std::nullopt);  // loose and title shared
    EXPECT_EQ(match({"Same", "Band", "X", 215400, {}}), std::nullopt);  // durations to the ms
    EXPECT_EQ(match({"Twin", "P", "Z", 100000, {}}), std::nullopt);     // every tier shared
    EXPECT_EQ(match({"solo", "Q", "", 0, {}}), "/m/e.mp3");             // NULL duration is 0
    EXPECT_EQ(match({"Solo", "Q", "Elsewhere", 0, {}}), "/m/e.mp3");    // loose tier
    EXPECT_EQ(match({"Solo", "Nobody", "", 0, {}}), "/m/e.mp3");        // title tier
    EXPECT_EQ(match({"Other", "R", "", 0, {}}), std::nullopt);
    // The album is unknown, but "loose|s|60000" belongs to g alone. In the next case the artist is
    // unknown too, and g and h share "loose|60000", so nothing matches.
    EXPECT_EQ(match({"Loose", "S", "Three", 60000, {}}), "/m/g.mp3");
    EXPECT_EQ(match({"Loose", "U", "One", 60000, {}}), std::nullopt);
}

TEST_F(IdentityIndex, AnEmptyLibraryMatchesNothing) {
    EXPECT_EQ(match({"a", "b", "c", 0, {}}), std::nullopt);
}

}  // namespace
}  // namespace tavro
