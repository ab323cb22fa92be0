/*
 * Builds the recent and favorite catalogs from lists of paths and compares their whole JSON text,
 * which pins grouping, order and field names together. The album and artist catalogs look songs up
 * in the database, while the playlist catalog works from its arguments alone. Further tests poison
 * the database lock to show that empty lists return before taking it, and store an unreadable
 * value to show that no partial catalog is returned.
 */
#include "statistics/recent_favorite_catalogs.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "stats_db_fixture.h"

namespace tavro {
namespace {

using Strings = std::vector<std::string>;
using Entries = std::vector<RecentHistoryImportEntry>;

class PageCatalogs : public testing_support::StatsDb {
  protected:
    // A foreign exception that leaves the callback poisons the lock, and later calls that take it
    // fail. Rows a test needs must therefore be added first.
    void poison() {
        EXPECT_THROW(db->with([](sql::Connection&) -> int { throw std::runtime_error("x"); }),
                     std::runtime_error);
    }
    // Returns the message of a CommandError, or an empty text when nothing was thrown, so a
    // missing error shows up as a mismatch. Exceptions of other types pass through and fail the
    // test.
    template <class F>
    std::string error_of(F&& f) {
        try {
            f();
        } catch (const CommandError& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(PageCatalogs, RecentAlbums) {
    // The shared album_key joins two songs with different album names into one entry.
    add_song("/m/k1.mp3", "album = 'One', album_key = 'shared', artist = 'P'");
    add_song("/m/k2.mp3", "album = 'Two', album_key = 'shared', artist = 'Q'");
    add_song("/m/a1.mp3", "album = 'Night', artist = 'Owls'");
    // The album artist goes before the artist, so "Guest" is ignored and this song joins the album
    // of /m/a1.mp3.
    add_song("/m/a2.mp3", "album = 'Night', album_artist = 'Owls', artist = 'Guest'");
    // The ideographic space counts as blank like the ASCII one, so both names become Unknown.
    add_song("/m/u.mp3", "album = ' ', artist = '\u3000'");
    // The shared album keeps the name and artist of its first entry, /m/k1.mp3, but takes the time
    // and path of its latest one, /m/k2.mp3 at 200. On the tie at 50 the earlier entry's path
    // stays. Paths outside the library are dropped, so their 999 does not lead the list, and a
    // negative time is kept as it is.
    const Entries entries = {
        {"/m/k1.mp3", 100}, {"/m/a1.mp3", 50}, {"/m/none.mp3", 999}, {"", 999},
        {"/m/k2.mp3", 200}, {"/m/a2.mp3", 50}, {"/m/u.mp3", -3},     {"/m/k1.mp3", 150},
    };
    EXPECT_EQ(
        to_json_text(get_recent_album_catalog(*db, entries)),
        R"([{"key":"shared","name":"One","artist":"P","playedAt":200,"firstSongPath":"/m/k2.mp3"},)"
        R"({"key":"night::owls","name":"Night","artist":"Owls","playedAt":50,"firstSongPath":"/m/a1.mp3"},)"
        R"({"key":"unknown::unknown","name":"Unknown","artist":"Unknown","playedAt":-3,"firstSongPath":"/m/u.mp3"}])");
    EXPECT_EQ(to_json_text(get_recent_album_catalog(*db, {{"/m/none.mp3", 1}})), "[]");
}

TEST_F(PageCatalogs, FavoriteAlbums) {
    add_song("/m/k1.mp3", "album = 'One', album_key = 'shared', artist = 'zed'");
    add_song("/m/k2.mp3", "album = 'Two', album_key = 'shared', artist = 'Q'");
    add_song("/m/a1.mp3", "album = 'Zulu', artist = 'Owls'");
    // The key lowers ASCII letters only, so this artist appears in it as "ÉtÉ".
    add_song("/m/b1.mp3", "album = 'Alpha', artist = 'ÉTÉ'");
    add_song("/m/u.mp3");
    // Repeated paths count each time: /m/a1.mp3 listed twice gives its album a count of 2, the
    // same as two different songs of the shared album. The name, artist and path come from the
    // first favorite of each group.
    const Strings favorites = {"/m/u.mp3",  "/m/k1.mp3", "/m/a1.mp3", "/m/none.mp3", "",
                               "/m/k2.mp3", "/m/a1.mp3", "/m/b1.mp3", "/m/b1.mp3"};
    // Equal counts go by the artist ("owls" < "zed" < "été" by bytes), never by the album name.
    EXPECT_EQ(
        to_json_text(get_favorite_album_catalog(*db, favorites)),
        R"([{"key":"zulu::owls","name":"Zulu","count":2,"artist":"Owls","firstSongPath":"/m/a1.mp3"},)"
        R"({"key":"shared","name":"One","count":2,"artist":"zed","firstSongPath":"/m/k1.mp3"},)"
        R"({"key":"alpha::ÉtÉ","name":"Alpha","count":2,"artist":"ÉTÉ","firstSongPath":"/m/b1.mp3"},)"
        R"({"key":"unknown::unknown","name":"Unknown","count":1,"artist":"Unknown","firstSongPath":"/m/u.mp3"}])");
}

TEST_F(PageCatalogs, FavoriteArtists) {
    // The effective list replaces the plain artist text, so the song counts for A and for B but
    // not for "A & B".
    add_song("/m/e.mp3", R"(effective_artist_names = '["A", "B"]', artist = 'A & B')");
    // The effective list is broken JSON, so the next source, artist_names, supplies C.
    add_song("/m/f.mp3", R"(effective_artist_names = '["C"', artist_names = '["C"]')");
    add_song("/m/g.mp3", "artist = ' '");
    // Names differing only in case stay separate. The blank name counts as Unknown, which with
    // /m/g.mp3 makes 2.
    add_song("/m/h.mp3", R"(artist_names = '["abc", "ABC", " "]')");
    // A name repeated within one song counts twice, so A reaches 3: one from /m/e.mp3 and two from
    // here.
    add_song("/m/i.mp3", R"(effective_artist_names = '["A", "A"]')");
    const Strings favorites = {"/m/e.mp3", "/m/f.mp3", "/m/g.mp3", "/m/h.mp3", "/m/i.mp3"};
    EXPECT_EQ(to_json_text(get_favorite_artist_catalog(*db, favorites)),
              R"([{"name":"A","count":3,"firstSongPath":"/m/e.mp3"},)"
              R"({"name":"Unknown","count":2,"firstSongPath":"/m/g.mp3"},)"
              R"({"name":"abc","count":1,"firstSongPath":"/m/h.mp3"},)"
              R"({"name":"ABC","count":1,"firstSongPath":"/m/h.mp3"},)"
              R"({"name":"B","count":1,"firstSongPath":"/m/e.mp3"},)"
              R"({"name":"C","count":1,"firstSongPath":"/m/f.mp3"}])");
}

TEST_F(PageCatalogs, RecentPlaylistsNeedNoDatabase) {
    poison();
    // The count is the length of the list, repeats and unplayed songs included, so "Three" has 3.
    // Its path is the first listed one, even though that song was never played. Playlists without
    // a played song are left out.
    const std::vector<PlaylistImportItem> playlists = {
        {"p1", "Three", {"/m/never.mp3", "/m/x.mp3", "/m/never.mp3"}},
        {"p2", "Empty", {}},
        {"p3", "Tie", {"/m/y.mp3"}},
        {"p4", "Zero", {"/m/z.mp3"}},
        {"p5", "Newest", {"/m/w.mp3", "/m/x.mp3"}},
        {"p6", "Unplayed", {"/m/never.mp3"}},
    };
    // A song's latest time counts, so /m/x.mp3 stands at 500 and not 100. The empty path with the
    // highest time has no effect.
    const Entries recent = {{"/m/x.mp3", 100}, {"/m/y.mp3", 500}, {"/m/x.mp3", 500},
                            {"/m/z.mp3", 0},   {"/m/w.mp3", 900}, {"", 1000}};
    EXPECT_EQ(
        to_json_text(get_recent_playlist_catalog(playlists, recent)),
        R"([{"id":"p5","name":"Newest","count":2,"playedAt":900,"firstSongPath":"/m/w.mp3"},)"
        R"({"id":"p1","name":"Three","count":3,"playedAt":500,"firstSongPath":"/m/never.mp3"},)"
        R"({"id":"p3","name":"Tie","count":1,"playedAt":500,"firstSongPath":"/m/y.mp3"}])");
    // A time of zero or less means not played here, whereas the album catalog keeps such entries.
    EXPECT_TRUE(
        get_recent_playlist_catalog(playlists, {{"/m/x.mp3", 0}, {"/m/w.mp3", -1}}).empty());
    EXPECT_TRUE(get_recent_playlist_catalog({}, recent).empty());
    EXPECT_TRUE(get_recent_playlist_catalog(playlists, {}).empty());
}

TEST_F(PageCatalogs, EmptyListsAnswerWithoutTheLock) {
    add_song("/m/a.mp3", "album = 'A'");
    // From here on taking the lock is an error, so the three empty answers prove that they return
    // before it.
    poison();
    EXPECT_TRUE(get_recent_album_catalog(*db, {}).empty());
    EXPECT_TRUE(get_favorite_album_catalog(*db, {}).empty());
    EXPECT_TRUE(get_favorite_artist_catalog(*db, {}).empty());
    const char* poisoned = "poisoned lock: another task failed inside";
    EXPECT_EQ(error_of([&] { get_recent_album_catalog(*db, {{"/m/a.mp3", 1}}); }), poisoned);
    EXPECT_EQ(error_of([&] { get_favorite_album_catalog(*db, {"/m/a.mp3"}); }), poisoned);
    EXPECT_EQ(error_of([&] { get_favorite_artist_catalog(*db, {"/m/a.mp3"}); }), poisoned);
}

TEST_F(PageCatalogs, AnUnreadableRowFailsTheWholeCatalog) {
    add_song("/m/a.mp3", "album = 'A'");
    // A blob in a text column cannot be read as text. The readable song comes first in the
    // two-path calls, so a result built up to that point has to be discarded.
    add_song("/m/bad.mp3", "album_artist = X'00'");
    const char* text = "Invalid column type Blob at index: 5, name: album_artist";
    EXPECT_EQ(error_of([&] {
                  get_recent_album_catalog(*db, {{"/m/a.mp3", 1}, {"/m/bad.mp3", 2}});
              }),
              text);
    EXPECT_EQ(error_of([&] { get_favorite_album_catalog(*db, {"/m/a.mp3", "/m/bad.mp3"}); }), text);
    EXPECT_EQ(error_of([&] { get_favorite_artist_catalog(*db, {"/m/bad.mp3"}); }), text);
    // The error is an ordinary answer: the lock is not poisoned by it.
    EXPECT_EQ(get_favorite_album_catalog(*db, {"/m/a.mp3"}).size(), 1u);
}

}  // namespace
}  // namespace tavro
