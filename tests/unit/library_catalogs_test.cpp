/*
 * Checks the artist and album catalogs and the lookups that turn an artist name or an album key
 * back into song paths. Each database test seeds songs through the fixture, then compares the
 * catalog as JSON text and passes names or keys to the lookups. Grouping, key building and lookup
 * follow different rules on case and blanks, and the seeded rows are chosen to tell them apart.
 * The last test calls the song-level key function directly, without a database.
 */
#include "music/library_catalogs.h"

#include <gtest/gtest.h>

#include "library_db_fixture.h"

namespace tavro {
namespace {

using testing_support::LibraryDb;
using Strings = std::vector<std::string>;

// Wraps each query in a call on the fixture's connection. The catalogs are returned as JSON so
// that one comparison covers the order of the entries, the field names and the values.
class Catalogs : public LibraryDb {
  protected:
    std::string artists() {
        return to_json_text(with([](sql::Connection& c) { return query_artist_catalog(c); }));
    }
    std::string albums() {
        return to_json_text(with([](sql::Connection& c) { return query_album_catalog(c); }));
    }
    Strings by_artist(const std::string& name) {
        return with([&](sql::Connection& c) { return query_song_paths_by_artist(c, name); });
    }
    Strings by_album(const std::string& key) {
        return with([&](sql::Connection& c) { return query_song_paths_by_album(c, key); });
    }
};

TEST_F(Catalogs, EmptyLibrary) {
    EXPECT_EQ(artists(), "[]");
    EXPECT_EQ(albums(), "[]");
    EXPECT_EQ(by_artist("x"), Strings{});
    EXPECT_EQ(by_album(""), Strings{});
}

// A song counts once for each artist credited on it, so /m/b.mp3 is in the counts of both Adele
// and beck. Adele's songs have the times 5, 9 and NULL, and the one with 9 is given as the first
// song.
TEST_F(Catalogs, ArtistCatalogAndLookup) {
    auto a = add_song("/m/a.mp3", "title = 'b-side', added_at = 5");
    auto b = add_song("/m/b.mp3", "title = 'A-side', added_at = 9");
    auto c = add_song("/m/c.mp3", "title = '', added_at = NULL");
    auto d = add_song("/m/d.mp3", "added_at = 9");
    credit(a, {"Adele"});
    credit(b, {"Adele", "beck"});
    credit(c, {"Adele"});
    credit(d, {"Élodie"});
    // An artist row without a credited song must stay out of the catalog.
    exec("INSERT INTO artists (name) VALUES ('Nobody')");
    EXPECT_EQ(artists(), R"([{"name":"Adele","count":3,"firstSongPath":"/m/b.mp3"},)"
                         R"({"name":"beck","count":1,"firstSongPath":"/m/b.mp3"},)"
                         R"({"name":"Élodie","count":1,"firstSongPath":"/m/d.mp3"}])");
    // Display title order, a blank title sorting by its path.
    EXPECT_EQ(by_artist("adele"), (Strings{"/m/c.mp3", "/m/b.mp3", "/m/a.mp3"}));
    // The name is compared as given, without trimming, and case is ignored for ASCII letters
    // alone: "adele" finds Adele above, but "élodie" does not find Élodie.
    EXPECT_EQ(by_artist(" Adele"), Strings{});
    EXPECT_EQ(by_artist("élodie"), Strings{});
    EXPECT_EQ(by_artist("Élodie"), Strings{"/m/d.mp3"});
}

TEST_F(Catalogs, AlbumGroupsAndKeys) {
    // A missing album and artist and ones made of spaces fall into the same group,
    // unknown::unknown. Its first song is /u/2.mp3, because the time 3 comes before NULL.
    add_song("/u/1.mp3", "added_at = NULL");
    add_song("/u/2.mp3", "album = '  ', artist = ' ', added_at = 3");
    // Spaces around the album are trimmed and the album artist comes before the artist, so the
    // first two songs share abc::zed although the second has the artist Other. The tab in the
    // third is not trimmed and makes a group of its own.
    add_song("/a/1.mp3", "album = 'Abc', artist = 'Zed', added_at = 1");
    add_song("/a/3.mp3", "album = ' Abc ', album_artist = 'Zed', artist = 'Other'");
    add_song("/a/4.mp3", "album = 'Abc\t', artist = 'Zed'");
    add_song("/e/1.mp3", "album = 'Été', artist = 'X'");
    add_song("/e/2.mp3", "album = 'été', artist = 'X'");
    // A stored album key, trimmed, replaces the key built from album and artist, but the album
    // name still separates the groups: One and Two are two entries with the key "shared", and
    // looking that key up returns the songs of both.
    add_song("/k/1.mp3", "album = 'One', album_key = ' shared ', artist = 'P'");
    add_song("/k/2.mp3", "album = 'Two', album_key = 'shared', artist = 'P'");
    EXPECT_EQ(
        albums(),
        R"([{"key":"abc::zed","name":"Abc","count":2,"artist":"Zed","firstSongPath":"/a/1.mp3"},)"
        R"({"key":"abc\t::zed","name":"Abc\t","count":1,"artist":"Zed","firstSongPath":"/a/4.mp3"},)"
        R"({"key":"shared","name":"One","count":1,"artist":"P","firstSongPath":"/k/1.mp3"},)"
        R"({"key":"shared","name":"Two","count":1,"artist":"P","firstSongPath":"/k/2.mp3"},)"
        R"({"key":"unknown::unknown","name":"Unknown","count":2,"artist":"Unknown","firstSongPath":"/u/2.mp3"},)"
        R"({"key":"Été::x","name":"Été","count":1,"artist":"X","firstSongPath":"/e/1.mp3"},)"
        R"({"key":"été::x","name":"été","count":1,"artist":"X","firstSongPath":"/e/2.mp3"}])");
    // Sorting a copy makes these checks cover which paths are found and leaves their order open.
    auto sorted = [](Strings v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(by_album("unknown::unknown")), (Strings{"/u/1.mp3", "/u/2.mp3"}));
    EXPECT_EQ(sorted(by_album("ABC::ZED")), (Strings{"/a/1.mp3", "/a/3.mp3"}));
    EXPECT_EQ(sorted(by_album("shared")), (Strings{"/k/1.mp3", "/k/2.mp3"}));
    EXPECT_EQ(by_album("Été::x"), Strings{"/e/1.mp3"});
    EXPECT_EQ(by_album("été::x"), Strings{"/e/2.mp3"});
    EXPECT_EQ(by_album(""), Strings{});
}

// Grouping keeps the case of the album name while the key lowers ASCII letters. Abc and ABC are
// therefore two entries with one song each, and the key of either finds both songs.
TEST_F(Catalogs, GroupsDifferingInAsciiCaseShareOneKey) {
    add_song("/a/1.mp3", "album = 'Abc', artist = 'Zed'");
    add_song("/a/2.mp3", "album = 'ABC', artist = 'Zed'");
    auto entries = with([](sql::Connection& c) { return query_album_catalog(c); });
    // Stops the test here on a wrong size, since the lines below index both entries.
    ASSERT_EQ(entries.size(), 2u);
    Strings names{entries[0].name, entries[1].name};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Strings{"ABC", "Abc"}));
    EXPECT_EQ(entries[0].key, "abc::zed");
    EXPECT_EQ(entries[1].key, "abc::zed");
    auto paths = by_album(entries[0].key);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (Strings{"/a/1.mp3", "/a/2.mp3"}));
}

// Two songs tie on the time 7, and the lower id decides. /g/3.mp3 was inserted first and wins
// although its path sorts after /g/1.mp3, which shows that the path plays no part.
TEST_F(Catalogs, FirstSongPrefersNewestThenLowestId) {
    add_song("/g/3.mp3", "album = 'G', artist = 'A', added_at = 7");
    add_song("/g/1.mp3", "album = 'G', artist = 'A', added_at = 7");
    add_song("/g/2.mp3", "album = 'G', artist = 'A', added_at = NULL");
    EXPECT_EQ(albums(),
              R"([{"key":"g::a","name":"G","count":3,"artist":"A","firstSongPath":"/g/3.mp3"}])");
}

}  // namespace
}  // namespace tavro

namespace tavro {
namespace {

// The song-level key of the recent and favourite pages (blank parts give "unknown", the artist
// stands in for a blank album artist), beside the library catalog's stored-row key above.
TEST(SongAlbumKey, BlankPartsAndTheArtistFallback) {
    struct Case {
        const char* album_key;
        const char* album;
        const char* album_artist;
        const char* artist;
        const char* key;
    };
    // A blank album artist gives way to the artist, as in blue::me, and a part that is still blank
    // becomes "unknown". The album key is used when it is not blank, with its spaces and capitals
    // kept, as " Shared KEY " shows; the stored-row catalog above trims it instead.
    const Case cases[] = {
        {"", "Blue", "The Band", "Me", "blue::the band"},
        {"", "Blue", "", "Me", "blue::me"},
        {"", "Best Of", "", "Night Owls", "best of::night owls"},
        {"", "", "", "", "unknown::unknown"},
        {"\t", " ", "\u3000", " ", "unknown::unknown"},
        {"", " Blue ", "\u3000", "Me", " blue ::me"},  // kept untrimmed; U+3000 is blank
        {"", "Été", "", "ÀB", "Été::Àb"},              // ASCII letters only
        {" Shared KEY ", "Blue", "The Band", "Me", " Shared KEY "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(album_catalog_key(c.album_key, c.album, c.album_artist, c.artist), c.key)
            << c.album << "|" << c.album_artist << "|" << c.artist;
    }
}

}  // namespace
}  // namespace tavro
