/*
 * Reads single songs from the database and prepares them for searching and sorting. A
 * SongViewRowLoader turns a table row into a SongViewRow, which can be matched against a prepared
 * query or reduced to a sort key for one mode. Keys are built once per row and then compared, so
 * key and comparison must use the same mode. The first tests work on rows made by hand; the
 * SongViewRows tests cover the loader, its lenient reading of name lists and its errors on wrong
 * column types.
 */
#include "statistics/song_view.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "stats_db_fixture.h"

namespace tavro {
namespace {

using Strings = std::vector<std::string>;

TEST(SongView, QueryMatching) {
    SongViewRow row;
    row.path = "/m/Folder/Track.FLAC";
    row.title = "Blue Sky";
    row.artist = "ABC";
    row.album = "Rock Ballads";
    row.album_artist = "Various";
    row.artist_names = {"Xavier"};
    row.effective_artist_names = {"Ünïcode Guest"};
    // The query is trimmed and lowercased and must occur inside a single field. "sky rock" fails
    // because its words come from the title and the album. A blank query matches every row.
    const std::pair<const char*, bool> cases[] = {
        {"", true},          {" \u3000 ", true}, {"rock", true}, {" BLUE ", true},
        {".flac", true},     {"track", true},    {"abc", true},  {"various", true},
        {"ÜNÏCODE", true},   {"folder", false},  // the file name only, not the folders
        {"xavier", false},                       // the effective names hide the tagged ones
        {"sky rock", false},
    };
    for (const auto& [query, matches] : cases) {
        auto prepared = prepare_song_query(std::string(query));
        ASSERT_TRUE(prepared);
        EXPECT_EQ(song_matches_query(row, *prepared), matches) << query;
    }
    // No query at all gives no prepared query, unlike an empty one, which gives a query that
    // matches everything.
    EXPECT_FALSE(prepare_song_query(std::nullopt));
    // Without effective names the tagged ones count; without both, the artist text.
    row.effective_artist_names.clear();
    // The name lists are tried in order: effective names, tagged names, then the artist text as a
    // single name. The query passed here is already lowercase, since the preparing step is
    // skipped.
    EXPECT_TRUE(song_matches_query(row, "xavier"));
    row.artist_names.clear();
    EXPECT_EQ(artist_name_list(row).size(), 1u);
    EXPECT_EQ(artist_name_list(row).front(), "ABC");
}

// Six songs and the order of each mode, by their numbers.
TEST(SongView, TheSixOrders) {
    auto song = [](const char* path, const char* title, const char* artist,
                   std::optional<std::int64_t> added, std::optional<std::int64_t> modified) {
        SongViewRow r;
        r.path = path;
        r.title = title;
        r.artist = artist;
        r.added_at = added;
        r.file_modified_at = modified;
        return r;
    };
    // The rows hold the edge cases: missing dates, a negative time, an empty title and artist, a
    // title with a leading blank, and names that differ only in case.
    const std::vector<SongViewRow> rows = {
        song("/m/1.mp3", "Zebra", "beta", 300, 100),
        song("/m/2.mp3", "Éclair", "Alpha", std::nullopt, 300),
        song("/m/b.mp3", "", "", 200, std::nullopt),  // sorts as "b.mp3"
        song("/m/4.mp3", "Apple", "alpha", 200, 200),
        song("/m/5.mp3", "Cherry", "Beta", 100, 200),
        song("/m/6.mp3", " zulu", "gamma", 300, -5),  // a leading blank sorts first
    };
    // Equal main keys fall back to the title in ascending order, also in the descending date
    // modes: songs 6 and 1 were both added at 300, and " zulu" precedes "zebra" either way. For
    // file_modified_at, song 3 without a time falls between 100 and -5, where a time of 0 would
    // stand.
    const std::pair<SongPathSortMode, std::vector<int>> cases[] = {
        {SongPathSortMode::Title, {6, 4, 3, 5, 1, 2}},
        {SongPathSortMode::Artist, {3, 4, 2, 5, 1, 6}},
        {SongPathSortMode::AddedAt, {6, 1, 4, 3, 5, 2}},
        {SongPathSortMode::AddedAtAsc, {2, 5, 4, 3, 6, 1}},
        {SongPathSortMode::FileModifiedAt, {2, 4, 5, 1, 3, 6}},
        {SongPathSortMode::FileModifiedAtAsc, {6, 3, 1, 4, 5, 2}},
    };
    for (const auto& [sort_mode, expected] : cases) {
        const auto mode = sort_mode;  // a plain variable, so that the comparator may capture it
        std::vector<SongSortKey> keys;
        for (const auto& r : rows) keys.push_back(song_sort_key(mode, r));
        std::vector<int> order = {1, 2, 3, 4, 5, 6};
        // Only the numbers are sorted, and each number n finds its key at n - 1. The stable sort
        // leaves songs with equal keys in their listed order.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return song_path_sort_less(mode, keys[a - 1], keys[b - 1]);
        });
        EXPECT_EQ(order, expected) << static_cast<int>(mode);
    }
    // Equal on both keys: neither goes first.
    auto a = song_sort_key(SongPathSortMode::Artist, song("/x/1", "Same", "ABC", 1, 1));
    auto b = song_sort_key(SongPathSortMode::Artist, song("/y/2", "same", "abc", 2, 2));
    EXPECT_FALSE(song_path_sort_less(SongPathSortMode::Artist, a, b));
    EXPECT_FALSE(song_path_sort_less(SongPathSortMode::Artist, b, a));
}

TEST(SongView, TitlesLowerCaseByUnicodeRules) {
    // Gives only the title part of the sort key. The default path matters just for titles that are
    // blank.
    auto key = [](const char* title, const char* path = "/m/x.mp3") {
        SongViewRow r;
        r.path = path;
        r.title = title;
        return song_sort_key(SongPathSortMode::Title, r).title;
    };
    EXPECT_EQ(key("ΟΔΟΣ"), "οδος");  // final sigma
    EXPECT_EQ(key("ÉCLAIR"), "éclair");
    EXPECT_EQ(key("\u3000", "/m/Dir/B.MP3"), "b.mp3");  // a blank title gives the file name
    EXPECT_EQ(key("", "/m/dir/.."), "/m/dir/..");       // no file name: the whole path
}

class SongViewRows : public testing_support::StatsDb {
  protected:
    std::optional<SongViewRow> load(const std::string& path) {
        return with([&](sql::Connection& c) {
            // A new loader on each call means that no state carries over from one path to the
            // next.
            SongViewRowLoader loader(c);
            return loader.load_song_view_row(path);
        });
    }
    // Returns the message of the error, or an empty string if the load succeeds, so an unexpected
    // success shows up as a mismatch.
    std::string load_error(const std::string& path) {
        try {
            load(path);
        } catch (const CommandError& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(SongViewRows, ReadingRules) {
    // Blanks and a line break around the JSON list are accepted. The negative time is kept as it
    // is, not treated as missing.
    add_song("/m/full.mp3",
             "title = 'T', artist = 'A', album = 'Al', album_artist = 'AA', album_key = 'k', "
             "artist_names = '[\"x\", \"y\"]', effective_artist_names = ' [\"z\"]\n', "
             "added_at = 5, file_modified_at = -7");
    // One element that is not a string voids the whole list: ["x", 1] reads as empty, not as "x".
    // Text that is not JSON also gives an empty list instead of an error. Unset text columns read
    // as "", whereas unset times stay without a value.
    add_song("/m/empty.mp3", "artist_names = '[\"x\", 1]', effective_artist_names = 'nope'");
    auto full = load("/m/full.mp3");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->title, "T");
    EXPECT_EQ(full->album_key, "k");
    EXPECT_EQ(full->artist_names, (Strings{"x", "y"}));
    EXPECT_EQ(full->effective_artist_names, Strings{"z"});
    EXPECT_EQ(full->added_at, 5);
    EXPECT_EQ(full->file_modified_at, -7);
    auto empty = load("/m/empty.mp3");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->title, "");
    EXPECT_EQ(empty->album_artist, "");
    EXPECT_TRUE(empty->artist_names.empty());
    EXPECT_TRUE(empty->effective_artist_names.empty());
    EXPECT_FALSE(empty->added_at);
    EXPECT_FALSE(empty->file_modified_at);
    EXPECT_FALSE(load("/m/FULL.mp3"));  // exact text
    EXPECT_FALSE(load("/m/none.mp3"));

    // SQLite can store a value of another type than the column declares, so the loader checks what
    // it finds. The message names the stored type, the column's position in the query and its
    // name. Invalid UTF-8 is reported as Text because that is its stored type. A blob in
    // artist_names is an error, although malformed text there is not.
    const std::pair<const char*, const char*> broken[] = {
        {"title = X'41'", "Invalid column type Blob at index: 1, name: title"},
        {"added_at = 1.5", "Invalid column type Real at index: 8, name: added_at"},
        {"file_modified_at = 'soon'",
         "Invalid column type Text at index: 9, name: file_modified_at"},
        {"album = CAST(X'FF' AS TEXT)", "Invalid column type Text at index: 5, name: album"},
        {"artist_names = X'5B5D'", "Invalid column type Blob at index: 3, name: artist_names"},
    };
    for (const auto& [assignment, text] : broken) {
        // Each case uses the same path again, so the row of the case before has to go first. On
        // the first round nothing is deleted.
        exec("DELETE FROM songs WHERE path = '/m/bad.mp3'");
        add_song("/m/bad.mp3", assignment);
        EXPECT_EQ(load_error("/m/bad.mp3"), text) << assignment;
    }
}

}  // namespace
}  // namespace tavro
