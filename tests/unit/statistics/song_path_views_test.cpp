/*
 * Filters and sorts lists of song paths against the songs table, once for imported recent entries
 * and once for favourites. Each view gets the database itself rather than an open connection,
 * looks up the rows, applies the search and sorts by the chosen mode; favourites can also be
 * narrowed to an album or artist. Paths without a song are dropped. The recent view merges
 * different spellings of one file, while the favourites view keeps each listing. An empty list is
 * answered without touching the database lock.
 */
#include "statistics/song_path_views.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "stats_db_fixture.h"

namespace tavro {
namespace {

using Strings = std::vector<std::string>;
using Entries = std::vector<RecentHistoryImportEntry>;
using Mode = SongPathSortMode;
namespace fs = std::filesystem;

class SongPathViews : public testing_support::StatsDb {
  protected:
    Strings recent(const Entries& entries, std::optional<std::string> query = std::nullopt,
                   Mode mode = Mode::Title) {
        return get_recent_song_paths_view(*db, entries, {std::move(query), mode});
    }
    // The detail filter comes before the query here, although the view takes the query first,
    // because the cases below vary the filter more often.
    Strings favorites(const Strings& paths, std::optional<std::string> type = std::nullopt,
                      std::optional<std::string> value = std::nullopt,
                      std::optional<std::string> query = std::nullopt, Mode mode = Mode::Title) {
        return get_favorite_song_paths_view(*db, paths, {std::move(query), mode}, type, value);
    }
};

TEST_F(SongPathViews, OneSongWhateverItsSpelling) {
    const std::string a = touch("music/album/a.flac").string();
    add_song(a, "title = 'A'");
    // The link gives the same file a second directory name, so comparing path text alone would
    // count it as another song.
    fs::create_directory_symlink(root / "music", root / "linked");
    const auto saved = fs::current_path();
    // The relative spellings resolve only from root. The working directory belongs to the whole
    // process, so it is put back at the end for the tests that follow.
    fs::current_path(root);
    const Entries spellings = {{a, 1},
                               {"music/album/a.flac", 2},
                               {root.string() + "/music/../music/album/a.flac", 3},
                               {root.string() + "/linked/album/a.flac", 4}};
    EXPECT_EQ(recent(spellings), Strings{a});
    // The favourites keep every listing, side by side after the sort.
    EXPECT_EQ(favorites({a, "music/album/a.flac"}), (Strings{a, a}));
    fs::current_path(saved);
}

TEST_F(SongPathViews, SearchAndDetailFilters) {
    add_song("/m/1.mp3", R"(title = 'Slow', album = 'Rock Ballads', artist = 'ABC')");
    // The guest is named only in effective_artist_names, so a match on "Guest" shows that the list
    // is read and not just the artist text.
    add_song("/m/2.mp3", R"(title = 'Fast', album = 'Best Of', artist = 'Night Owls', )"
                         R"(effective_artist_names = '["Night Owls", "Guest"]')");
    add_song("/m/3.mp3", R"(title = 'Mid', album = 'Best Of', album_key = 'BK', artist = 'abc')");
    // The last two paths have no song and never appear in an expected list, even where no filter
    // applies.
    const Strings all = {"/m/1.mp3", "/m/2.mp3", "/m/3.mp3", "/m/none.mp3", ""};
    struct Case {
        std::optional<std::string> type, value, query;
        Strings expected;
    };
    // Unfiltered, the titles Fast, Mid, Slow give the order 2, 3, 1. Song 2 sets no album_key and
    // is found by its lowercase album and artist joined with "::", whereas song 3 is found by its
    // own key "BK". The type is trimmed and ignores case. A blank or absent value, or a type other
    // than album and artist, leaves the list unfiltered.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, {"/m/2.mp3", "/m/3.mp3", "/m/1.mp3"}},
        {std::nullopt, std::nullopt, " \t", {"/m/2.mp3", "/m/3.mp3", "/m/1.mp3"}},
        {std::nullopt, std::nullopt, "rock", {"/m/1.mp3"}},
        {std::nullopt, std::nullopt, "GUEST", {"/m/2.mp3"}},
        {" Album ", "best of::night owls", std::nullopt, {"/m/2.mp3"}},
        {"album", " BK ", std::nullopt, {"/m/3.mp3"}},  // the value is trimmed
        {"album", "bk", std::nullopt, {}},              // compared byte for byte
        {"album", "   ", std::nullopt, {"/m/2.mp3", "/m/3.mp3", "/m/1.mp3"}},
        {"artist", "abc", std::nullopt, {"/m/3.mp3"}},  // case-sensitive
        {"ARTIST", "Guest", std::nullopt, {"/m/2.mp3"}},
        {"artist", "ABC", "mid", {}},  // both filters apply
        {"genre", "Rock", std::nullopt, {"/m/2.mp3", "/m/3.mp3", "/m/1.mp3"}},
        {"artist", std::nullopt, std::nullopt, {"/m/2.mp3", "/m/3.mp3", "/m/1.mp3"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(favorites(all, c.type, c.value, c.query), c.expected)
            << c.type.value_or("-") << " " << c.value.value_or("-") << " " << c.query.value_or("-");
    }
    Entries entries;
    for (const auto& p : all) entries.push_back({p, 1});
    EXPECT_EQ(recent(entries, "best"), (Strings{"/m/2.mp3", "/m/3.mp3"}));
}

TEST_F(SongPathViews, EveryModeThroughTheViews) {
    add_song("/m/1.mp3", "title = 'Zebra', artist = 'beta', added_at = 300");
    add_song("/m/2.mp3", "title = 'Éclair', artist = 'Alpha'");
    // This song has no title, so it sorts by its file name, between "apple" and "cherry".
    add_song("/m/b.mp3", "added_at = 200");
    add_song("/m/4.mp3", "title = 'Apple', artist = 'alpha', added_at = 200");
    add_song("/m/5.mp3", "title = 'Cherry', artist = 'Beta', added_at = 100");
    const Strings paths = {"/m/1.mp3", "/m/2.mp3", "/m/b.mp3", "/m/4.mp3", "/m/5.mp3"};
    Entries entries;
    for (const auto& p : paths) entries.push_back({p, 1});
    // Title order compares lowercase text without language rules, so "éclair" follows "zebra".
    // Artist mode puts the empty artist first and settles equal artists by title. In the date
    // modes songs 4 and b share 200 and keep title order in both directions, while song 2, which
    // has no date, counts as the oldest.
    const std::pair<Mode, Strings> cases[] = {
        {Mode::Title, {"/m/4.mp3", "/m/b.mp3", "/m/5.mp3", "/m/1.mp3", "/m/2.mp3"}},
        {Mode::Artist, {"/m/b.mp3", "/m/4.mp3", "/m/2.mp3", "/m/5.mp3", "/m/1.mp3"}},
        {Mode::AddedAt, {"/m/1.mp3", "/m/4.mp3", "/m/b.mp3", "/m/5.mp3", "/m/2.mp3"}},
        {Mode::AddedAtAsc, {"/m/2.mp3", "/m/5.mp3", "/m/4.mp3", "/m/b.mp3", "/m/1.mp3"}},
    };
    for (const auto& [mode, expected] : cases) {
        EXPECT_EQ(favorites(paths, std::nullopt, std::nullopt, std::nullopt, mode), expected);
        EXPECT_EQ(recent(entries, std::nullopt, mode), expected);
    }
}

TEST_F(SongPathViews, EmptyListsAnswerWithoutTheLockAndErrorsFailTheView) {
    add_song("/m/1.mp3");
    add_song("/m/bad.mp3", "added_at = 2.5");
    // An exception leaving the callback poisons the lock. From here on a view that takes it throws
    // PoisonedLock, which is how the test tells whether the lock was used.
    EXPECT_THROW(db->with([](sql::Connection&) -> int { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_TRUE(recent({}).empty());
    EXPECT_TRUE(favorites({}).empty());
    EXPECT_THROW(recent({{"/m/1.mp3", 1}}), PoisonedLock);
    EXPECT_THROW(favorites({"/m/1.mp3"}), PoisonedLock);

    // Opening the same root again gives an unpoisoned lock over the songs already stored.
    db = init_database(root);
    try {
        // One unreadable row fails the whole view; the good path beside it is not returned as a
        // partial result.
        favorites({"/m/1.mp3", "/m/bad.mp3"});
        ADD_FAILURE() << "no error";
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "Invalid column type Real at index: 8, name: added_at");
    }
}

}  // namespace
}  // namespace tavro
