/*
 * Checks which song paths the all-songs view and the folder view return, and in what order, for
 * given filters, search texts and sort modes. The fixture classes wrap the two query functions so
 * that a test only stores rows and compares lists of paths. The all-songs tests also cover the
 * first-songs query, whose texts must equal those of the loaded records, and the separate reader
 * it can run on. The two views differ on purpose-built rows: wildcards, accented letters and blank
 * artists are not treated alike, so an expectation from one does not carry over to the other.
 */
#include <gtest/gtest.h>

#include <map>

#include "library_db_fixture.h"
#include "music/library_all_view.h"
#include "music/library_folder_view.h"
#include "music/library_song.h"

namespace tavro {
namespace {

using testing_support::LibraryDb;
using Strings = std::vector<std::string>;
using S = LibrarySongSortMode;
using F = FolderSongSortMode;
using Opt = std::optional<std::string>;

class AllView : public LibraryDb {
  protected:
    // An unset optional means no filter. The mode defaults to Title for tests that look only at
    // which songs match.
    Strings view(Opt query, Opt artist, Opt album, S mode = S::Title) {
        return with([&](sql::Connection& c) {
            return query_all_view_song_paths(c, query, artist, album, mode);
        });
    }
};

TEST_F(AllView, SixOrders) {
    add_song("/m/1.mp3", "title = 'banana', artist = 'Zed', added_at = 30, file_modified_at = 1");
    add_song("/m/2.mp3", "title = 'Apple', artist = '  ', added_at = NULL, file_modified_at = 3");
    add_song("/m/3.mp3", "title = 'Cherry', artist = 'abba', added_at = 10, file_modified_at = 2");
    add_song("/D/x.mp3", "title = '   ', artist = 'Abba', added_at = 0");
    add_song("/m/5.mp3", "title = '\t', artist = 'Vera', added_at = 20");
    // Letter case is ignored: "Cherry" would precede "banana" by bytes but follows it here. A NULL
    // time ranks with 0. /D/x.mp3 (0) and /m/2.mp3 (NULL) therefore tie in both added_at modes and
    // stand in the same order, which is also their title order, and the two rows without a
    // modified time do likewise.
    struct {
        S mode;
        Strings paths;
    } cases[] = {
        // A blank title sorts by its path; a tab-only title is not blank for TRIM.
        {S::Title, {"/m/5.mp3", "/D/x.mp3", "/m/2.mp3", "/m/1.mp3", "/m/3.mp3"}},
        // A blank artist sorts as "Unknown", between abba and Vera.
        {S::Artist, {"/D/x.mp3", "/m/3.mp3", "/m/2.mp3", "/m/5.mp3", "/m/1.mp3"}},
        {S::AddedAt, {"/m/1.mp3", "/m/5.mp3", "/m/3.mp3", "/D/x.mp3", "/m/2.mp3"}},
        {S::AddedAtAsc, {"/D/x.mp3", "/m/2.mp3", "/m/3.mp3", "/m/5.mp3", "/m/1.mp3"}},
        {S::FileModifiedAt, {"/m/2.mp3", "/m/3.mp3", "/m/1.mp3", "/m/5.mp3", "/D/x.mp3"}},
        {S::FileModifiedAtAsc, {"/m/5.mp3", "/D/x.mp3", "/m/1.mp3", "/m/3.mp3", "/m/2.mp3"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(view({}, {}, {}, c.mode), c.paths) << static_cast<int>(c.mode);
    }
}

// The first songs of a view are its head, each with the text the song list gives that song;
// a row the list leaves out is not among them (so there may be fewer than asked for).
TEST_F(AllView, FirstSongsAreTheHeadOfTheViewAsTheListWritesThem) {
    add_song("/m/1.mp3", "title = 'banana', artist = 'Zed', added_at = 30");
    add_song("/m/2.mp3", "title = 'Apple', artist_names = '[\"A\",\"B\"]', added_at = 5");
    add_song("/m/3.mp3", "title = 'Cherry', duration = 'bad', added_at = 40");
    add_song("/m/4.mp3", "title = 'date \"q\"', cover_thumb_path = '/c/4.jpg', added_at = 10");
    add_song("/n/5.mp3", "title = 'Elder', artist = 'abba', added_at = 20");
    // Expected texts by path, taken from the records. /m/3.mp3 has no entry, because its text
    // duration keeps it out of the loaded songs.
    std::map<std::string, std::string> texts;
    for (const auto& song : with([](sql::Connection& c) { return load_all_library_songs(c); }))
        texts[song.path] = to_json_text(song);
    // The count is applied before unreadable rows are dropped. By added_at the head of three is
    // /m/3.mp3 (40), /m/1.mp3 (30) and /n/5.mp3 (20); the first is unreadable, so two songs come
    // back, and /m/4.mp3 (10) is not pulled up to fill the gap. A count beyond the end gives what
    // there is, and 0 gives an empty array.
    struct {
        S mode;
        Opt query;
        std::size_t count;
        Strings paths;
    } cases[] = {
        {S::Title, {}, 2, {"/m/2.mp3", "/m/1.mp3"}},
        {S::Title, {}, 10, {"/m/2.mp3", "/m/1.mp3", "/m/4.mp3", "/n/5.mp3"}},
        // The unreadable third is the head's first: it leaves a place empty.
        {S::AddedAt, {}, 3, {"/m/1.mp3", "/n/5.mp3"}},
        {S::Artist, Opt("e"), 10, {"/n/5.mp3", "/m/2.mp3", "/m/4.mp3", "/m/1.mp3"}},
        {S::Title, {}, 0, {}},
    };
    for (const auto& c : cases) {
        auto first = with([&](sql::Connection& conn) {
            return query_all_view_first_songs(conn, c.query, {}, {}, c.mode, c.count);
        });
        std::string expected = "[";
        // The text starts as "[", so a length above 1 means that a song is already there and a
        // comma is needed.
        for (const auto& p : c.paths) expected += (expected.size() > 1 ? "," : "") + texts[p];
        EXPECT_EQ(to_json_text(first), expected + "]") << static_cast<int>(c.mode) << c.count;
    }
}

// The start reads them on a reader of its own while the shared connection is busy with the
// whole list; the reader writes nothing, and makes no database where there is none.
TEST_F(AllView, FirstSongsReadBesideTheSharedConnection) {
    add_song("/m/1.mp3", "title = 'b'");
    add_song("/m/2.mp3", "title = 'a'");
    with([&](sql::Connection& c) {
        // The statement is stepped once and has a second row to go, so a read stays open on the
        // shared connection while the reader works. busy must live until the reader's checks are
        // done.
        auto busy = c.prepare("SELECT path FROM songs");
        ASSERT_TRUE(busy.next_row());
        auto reader = open_library_reader(root);
        auto first = query_all_view_first_songs(reader, {}, {}, {}, S::Title, 1);
        ASSERT_EQ(first.rows.size(), 1u);
        EXPECT_NE(first.rows[0].find("\"path\":\"/m/2.mp3\""), std::string::npos);
        // The reader must refuse writes. The view read after the lambda confirms that both rows
        // are still there.
        EXPECT_THROW(reader.exec("DELETE FROM songs"), sql::SqliteError);
    });
    EXPECT_EQ(view({}, {}, {}).size(), 2u);
    EXPECT_THROW(open_library_reader(root / "none"), CommandError);
    // The failed open must not leave an empty database file behind.
    EXPECT_FALSE(std::filesystem::exists(root / "none" / "library.db"));
}

TEST_F(AllView, FiltersAndSearch) {
    auto queen = add_song("/m/Rock/q.mp3", "title = 'Bohemian', album = 'Opera', artist = 'Queen'");
    credit(queen, {"Queen"});
    // This song has no artist column set, so the artist filter can find it under Queen or Bowie
    // only through its credited names.
    auto both =
        add_song("/m/Pop/x.mp3", "title = 'xABCy', album = 'Live', album_artist = 'Various'");
    credit(both, {"Queen", "Bowie"});
    add_song("/m/Jazz/fifty.mp3", "title = 'Top 50 Hits'");
    add_song("/m/Jazz/abc.mp3", "title = 'abc'");
    add_song("/m/Jazz/e1.mp3", "title = 'Écho'");
    add_song("/m/Jazz/e2.mp3", "title = 'écho'");
    add_song("/m/none.mp3");
    add_song("/m/Folk/k.mp3", "album_key = ' MyKey ', title = 'zz keyed'");
    // Query, artist and album are trimmed, matched without ASCII case, and combined with AND:
    // "bohemian" with Bowie finds nothing, though each finds a song alone. An album is named by
    // its album_key when it has one, else by album::artist, with the album artist used where set,
    // as in "live::various". Missing parts read as "unknown", which gathers the five songs without
    // album or artist; /m/Folk/k.mp3 is not among them because it has a key.
    struct {
        Opt query, artist, album;
        Strings paths;
    } cases[] = {
        {Opt(" AbC "), {}, {}, {"/m/Jazz/abc.mp3", "/m/Pop/x.mp3"}},
        {Opt("rock"), {}, {}, {"/m/Rock/q.mp3"}},     // folder names of the path count
        {Opt("bowie"), {}, {}, {"/m/Pop/x.mp3"}},     // a credited name
        {Opt("various"), {}, {}, {"/m/Pop/x.mp3"}},   // the album artist
        {Opt("50%"), {}, {}, {"/m/Jazz/fifty.mp3"}},  // % stays a wildcard
        {Opt("a_c"), {}, {}, {"/m/Jazz/abc.mp3", "/m/Pop/x.mp3"}},
        {Opt("Écho"), {}, {}, {"/m/Jazz/e2.mp3"}},  // SQLite's LOWER keeps É
        {Opt("   "), {}, {}, {}},                   // blank: no filter (all 8)
        {{}, Opt(" queen "), {}, {"/m/Rock/q.mp3", "/m/Pop/x.mp3"}},
        {{}, Opt(""), {}, {}},
        {{}, {}, Opt("opera::QUEEN"), {"/m/Rock/q.mp3"}},
        {{},
         {},
         Opt("unknown::unknown"),
         {"/m/Jazz/e1.mp3", "/m/Jazz/e2.mp3", "/m/none.mp3", "/m/Jazz/abc.mp3",
          "/m/Jazz/fifty.mp3"}},
        {{}, {}, Opt("mykey"), {"/m/Folk/k.mp3"}},
        {Opt("x"), Opt("Queen"), Opt("live::various"), {"/m/Pop/x.mp3"}},
        {Opt("bohemian"), Opt("Bowie"), {}, {}},
    };
    for (const auto& c : cases) {
        auto got = view(c.query, c.artist, c.album);
        // An empty path list in the table has two meanings. With a blank query or an empty artist,
        // the filter is off and all eight songs are expected; otherwise, as in the last case, it
        // means that nothing matches and falls through to the comparison below.
        if (c.paths.empty() && ((c.query && c.query->find_first_not_of(' ') == std::string::npos) ||
                                (c.artist && c.artist->empty()))) {
            EXPECT_EQ(got.size(), 8u);
            continue;
        }
        // Both sides are sorted because only membership is tested here; the orders have their own
        // test.
        std::sort(got.begin(), got.end());
        auto want = c.paths;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.query.value_or("-") << "|" << c.artist.value_or("-") << "|"
                             << c.album.value_or("-");
    }
}

// Quotes in a filter must stay data. Spliced into the SQL, the first two inputs would widen the
// condition or break the statement. The third shows that a text with a quote still finds its song,
// so the empty answers are not just a failure to match quotes.
TEST_F(AllView, QueryIsBoundNotSpliced) {
    add_song("/m/a.mp3", "title = 'it''s'");
    EXPECT_EQ(view(Opt("it's"), Opt("x' OR '1'='1"), {}), Strings{});
    EXPECT_EQ(view(Opt("') OR 1=1 --"), {}, {}), Strings{});
    EXPECT_EQ(view(Opt("it's"), {}, {}), Strings{"/m/a.mp3"});
}

class FolderView : public LibraryDb {
  protected:
    Strings view(const std::string& folder, Opt query, F mode) {
        return with([&](sql::Connection& c) {
            return query_folder_view_song_paths(c, folder, query, mode);
        });
    }
};

// Songs in a subfolder are left out, and so are those of /x/music2, whose path merely begins with
// the same letters. A trailing slash on the folder makes no difference, a blank query filters
// nothing, and the root folder must find /e.mp3 without looking for a doubled slash.
TEST_F(FolderView, DirectChildrenOnlyCaseSensitive) {
    add_song("/x/music/a.mp3");
    add_song("/x/music/sub/b.mp3");
    add_song("/x/Music/c.mp3");
    add_song("/x/music2/d.mp3");
    add_song("/e.mp3");
    EXPECT_EQ(view("/x/music", {}, F::Name), Strings{"/x/music/a.mp3"});
    EXPECT_EQ(view("/x/music/", {}, F::Name), Strings{"/x/music/a.mp3"});
    EXPECT_EQ(view("/x/Music", Opt("  "), F::Name), Strings{"/x/Music/c.mp3"});
    EXPECT_EQ(view("/", {}, F::Name), Strings{"/e.mp3"});
    EXPECT_EQ(view("/nowhere", {}, F::Name), Strings{});
}

TEST_F(FolderView, FiveOrders) {
    add_song("/f/B.flac", "title = '  Zulu', artist = 'bob', added_at = 5");
    add_song("/f/a.mp3", "title = 'alpha', artist = '', added_at = NULL");
    add_song("/f/c.mp3", "title = ' ', artist = 'Bob', added_at = -3");
    add_song("/f/d.mp3", "title = 'Émile', artist = 'bob', added_at = 9");
    add_song("/f/e.mp3", "title = 'alpha', artist = 'Ann', added_at = 5");
    // An empty artist sorts first here, not as "Unknown" as in the all-songs view. NULL and the
    // negative time -3 tie as the lowest, so a.mp3 and c.mp3 keep the same order in both added_at
    // modes, as do B.flac and e.mp3 with their equal 5.
    struct {
        F mode;
        Strings paths;
    } cases[] = {
        // Leading blanks count; a blank title sorts by file name; é after a-z by bytes.
        {F::Title, {"/f/B.flac", "/f/a.mp3", "/f/e.mp3", "/f/c.mp3", "/f/d.mp3"}},
        {F::Name, {"/f/a.mp3", "/f/B.flac", "/f/c.mp3", "/f/d.mp3", "/f/e.mp3"}},
        {F::Artist, {"/f/a.mp3", "/f/e.mp3", "/f/B.flac", "/f/c.mp3", "/f/d.mp3"}},
        {F::AddedAt, {"/f/d.mp3", "/f/B.flac", "/f/e.mp3", "/f/a.mp3", "/f/c.mp3"}},
        {F::AddedAtAsc, {"/f/a.mp3", "/f/c.mp3", "/f/B.flac", "/f/e.mp3", "/f/d.mp3"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(view("/f", {}, c.mode), c.paths) << static_cast<int>(c.mode);
}

// Each folder here has "live" in its path, yet the songs 7 to 12 must not match "LIVE": only the
// file name counts, not the folders. A match in artist is enough even when both name lists say
// something else, as for song 5.
TEST_F(FolderView, SearchInNamesNotFolders) {
    add_song("/live/f/1-LIVE.mp3");
    add_song("/live/f/2.mp3", "title = 'Alive'");
    add_song("/live/f/3.mp3", "album_artist = 'LiVe band'");
    add_song("/live/f/4.mp3", "artist = 'live', artist_names = '[\"Other\"]'");
    add_song(
        "/live/f/5.mp3",
        "artist = 'live', effective_artist_names = '[\"Other\"]', artist_names = '[\"Other\"]'");
    add_song("/live/f/6.mp3", "artist = 'nobody', effective_artist_names = '[\"Olive\"]'");
    add_song("/live/f/7.mp3", "title = 'élan'");
    add_song("/live/f/8.mp3", "title = 'ÉLAN'");
    add_song("/live/f/9.mp3", "title = '50% off'");
    add_song("/live/f/10.mp3", "title = '500 off'");
    add_song("/live/f/11.mp3", "title = 'a_c'");
    add_song("/live/f/12.mp3", "title = 'abc'");
    // Unlike the all-songs view, this search folds É and é together, so both "élan" titles match.
    // % and _ are plain characters: "50%" does not find "500 off", and "a_c" does not find "abc".
    struct {
        std::string q;
        Strings paths;
    } cases[] = {
        {"LIVE",
         {"/live/f/1-LIVE.mp3", "/live/f/2.mp3", "/live/f/3.mp3", "/live/f/4.mp3", "/live/f/5.mp3",
          "/live/f/6.mp3"}},
        {" Élan ", {"/live/f/7.mp3", "/live/f/8.mp3"}},
        {"50%", {"/live/f/9.mp3"}},
        {"a_c", {"/live/f/11.mp3"}},
    };
    for (const auto& c : cases) {
        auto got = view("/live/f", Opt(c.q), F::Name);
        std::sort(got.begin(), got.end());
        auto want = c.paths;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.q;
    }
}

TEST_F(FolderView, EqualTitlesKeepDatabaseOrder) {
    add_song("/f/2.mp3", "title = 'Same'");
    add_song("/f/1.mp3", "title = 'same'");
    auto got = view("/f", {}, F::Title);
    // The range picks the files below /f, because "0" (0x30) is the byte right after "/" (0x2F).
    // There is no ORDER BY, so SQLite is free to choose the order; the test reads that order and
    // compares with it, and does not assume id or path order for the titles that tie.
    auto base = with([](sql::Connection& c) {
        auto st = c.prepare(
            "SELECT path FROM songs WHERE path = '/f' OR (path >= '/f/' AND path < '/f0')");
        return sql::read_text_rows(st);
    });
    EXPECT_EQ(got, base);
}

}  // namespace
}  // namespace tavro
