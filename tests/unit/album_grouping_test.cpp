/*
 * Pins how artist text is split into names, how album keys are built and how songs are gathered
 * into albums. Two helpers build song records in memory, and assign_album_groups then rewrites
 * those records in place with the album artist, the key and the two flags. The later tests run it
 * again on its own output, because a second pass sees values that the first one wrote. No database
 * or audio file is needed.
 */
#include <gtest/gtest.h>

#include "music/album_grouping.h"

using namespace tavro;
using Names = std::vector<std::string>;

// The rows fix the separators: "feat." splits in either case, while "ft." and "featuring" do not.
// "with" splits only between spaces, the ideographic U+3000 included, so "Singerwith Band" stays
// whole. Names that differ only in case are kept once, in their first spelling. A lone separator
// comes back trimmed as a name, but blank text gives no names.
TEST(ArtistSplit, Table) {
    struct Case {
        const char* text;
        Names expected;
    } cases[] = {
        {"A feat. B", {"A", "B"}},
        {"A ft. B", {"A ft. B"}},
        {"A featuring B", {"A featuring B"}},
        {"A FEAT. B", {"A", "B"}},
        {"A & B / C; D, E", {"A", "B", "C", "D", "E"}},
        {"X/Y", {"X", "Y"}},
        {"Singer with Band", {"Singer", "Band"}},
        {"Singer\u3000with\u3000Band", {"Singer", "Band"}},
        {"Singerwith Band", {"Singerwith Band"}},
        {"Echo;echo; ECHO", {"Echo"}},
        {" ; ", {";"}},
        {"", {}},
        {"   ", {}},
        {"周杰伦/费玉清", {"周杰伦", "费玉清"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_artist_names(c.text), c.expected) << c.text;
}

// Both parts of a key are trimmed and lowercased, and an empty part gets a fallback name.
// Lowercasing touches ASCII letters only, so "ÄB" becomes "Äb" and not "äb".
TEST(AlbumKey, NormalisesAndFallsBack) {
    EXPECT_EQ(build_album_key("  Blue Hour ", ""), "blue hour::various artists");
    EXPECT_EQ(build_album_key("", "Echo"), "未知专辑::echo");
    EXPECT_EQ(normalize_key_text("ÄB", "x"), "Äb");
}

namespace {

// Without an album_artist the record repeats the track artist there, so a test that passes a
// different text gives the song an explicit album artist. The file is named after the artist, so
// two songs by one artist in one folder would share a path.
SongRecord song(std::string folder, std::string album, std::string artist,
                std::string album_artist = {}) {
    SongRecord s;
    s.path = folder + "/" + artist + ".mp3";
    s.album = std::move(album);
    s.artist = artist;
    s.artist_names = split_artist_names(artist);
    s.effective_artist_names = s.artist_names;
    s.album_artist = album_artist.empty() ? artist : album_artist;
    return s;
}

std::vector<SongRecord> by_artists(const Names& artists, std::string album_artist = {}) {
    std::vector<SongRecord> out;
    int i = 0;
    for (const auto& a : artists) {
        auto s = song("/m", "Album", a, album_artist);
        // Numbers the files, because lists such as A, A, A, B would otherwise repeat the path
        // "/m/A.mp3".
        s.path = "/m/" + std::to_string(i++) + ".mp3";
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

// Being a various-artists album and collapsing credits are separate decisions. Four artists give
// the first without the second, while seven artists under the explicit "OST" give the second
// without the first. Three songs of four are enough for A to own the album, and the two-two tie
// goes to A although B is listed first.
TEST(AlbumGroups, DecisionTable) {
    struct Case {
        const char* name;
        std::vector<SongRecord> songs;
        std::string album_artist;
        bool various, collapse;
    } cases[] = {
        {"ten artists", by_artists({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}),
         "Various Artists", true, true},
        {"four artists", by_artists({"a", "b", "c", "d"}), "Various Artists", true, false},
        {"three A one B", by_artists({"A", "A", "A", "B"}), "A", false, false},
        {"tie", by_artists({"B", "A", "B", "A"}), "A", false, false},
        {"OST over seven", by_artists({"a", "b", "c", "d", "e", "f", "g"}, "OST"), "OST", false,
         true},
        {"single duet", by_artists({"A feat. B"}), "A", false, false},
    };
    for (auto& c : cases) {
        assign_album_groups(c.songs);
        for (const auto& s : c.songs) {
            EXPECT_EQ(s.album_artist, c.album_artist) << c.name;
            EXPECT_EQ(s.is_various_artists_album, c.various) << c.name;
            EXPECT_EQ(s.collapse_artist_credits, c.collapse) << c.name;
            // The key has to follow the decided album artist, not the one the song came in with.
            EXPECT_EQ(s.album_key, build_album_key(s.album, c.album_artist)) << c.name;
            // Collapsed credits become "Various Artists" even on the OST album, whose album artist
            // stays "OST".
            EXPECT_EQ(s.effective_artist_names,
                      c.collapse ? Names{"Various Artists"} : s.artist_names)
                << c.name;
        }
    }
}

TEST(AlbumGroups, TwoExplicitAlbumArtistsMakeVariousArtists) {
    std::vector<SongRecord> songs = {song("/m", "X", "A", "Label One"),
                                     song("/m", "X", "B", "Label Two")};
    assign_album_groups(songs);
    EXPECT_EQ(songs[0].album_artist, "Various Artists");
    EXPECT_TRUE(songs[1].is_various_artists_album);
}

// A rescan groups the stored songs again, each carrying what the last grouping wrote: the
// decision stays, and no song counts as changed.
TEST(AlbumGroups, SongsGroupedBeforeKeepTheirDecision) {
    // The tagged row has the same album artist text as a decided one but keeps the flag false, so
    // the flag is what tells a decision from a tag.
    struct Case {
        const char* name;
        std::vector<SongRecord> songs;
        std::string album_artist;
        bool various;
    } cases[] = {
        {"two artists, no tags", by_artists({"A", "B"}), "Various Artists", true},
        {"ten artists", by_artists({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}),
         "Various Artists", true},
        {"two labels, three songs",
         {song("/m", "X", "A", "Label One"), song("/m", "X", "B", "Label Two"),
          song("/m", "X", "A2", "Label One")},
         "Various Artists",
         true},
        {"a real Various Artists tag", by_artists({"A", "A"}, "Various Artists"), "Various Artists",
         false},
        {"three A one B", by_artists({"A", "A", "A", "B"}), "A", false},
    };
    for (auto& c : cases) {
        // Gives A two songs of three while the artist text "A2" still keeps the paths apart. The
        // two labels must win over that majority, on the second pass as well.
        if (std::string(c.name) == "two labels, three songs") c.songs[2].artist_names = {"A"};
        assign_album_groups(c.songs);
        std::vector<SongRecord> stored = c.songs;
        // An empty result is how the second pass says that it changed nothing.
        EXPECT_TRUE(assign_album_groups(stored).empty()) << c.name;
        for (const auto& s : stored) {
            EXPECT_EQ(s.album_artist, c.album_artist) << c.name;
            EXPECT_EQ(s.is_various_artists_album, c.various) << c.name;
        }
    }
}

// Once the other artists' songs are gone, the album is the remaining artist's again.
TEST(AlbumGroups, AVariousArtistsAlbumLeftWithOneArtistIsTheirs) {
    std::vector<SongRecord> songs = by_artists({"A", "B"});
    assign_album_groups(songs);
    // Without this the test could pass on an album that was never various artists to begin with.
    ASSERT_TRUE(songs[0].is_various_artists_album);
    songs.pop_back();
    assign_album_groups(songs);
    for (const auto& s : songs) {
        EXPECT_EQ(s.album_artist, "A");
        EXPECT_FALSE(s.is_various_artists_album);
    }
}

// "Album" and "album " normalise to one name and meet in folder /one. The song in /two has the
// same album name but stays on its own, because the folder is part of what groups songs.
TEST(AlbumGroups, GroupsByFolderAndNormalisedAlbum) {
    std::vector<SongRecord> songs = {song("/one", "Album", "A"), song("/one", "album ", "B"),
                                     song("/two", "Album", "C")};
    assign_album_groups(songs);
    EXPECT_EQ(songs[0].album_artist, "Various Artists");  // A and B, P = N = 2
    EXPECT_EQ(songs[1].album_artist, "Various Artists");
    EXPECT_EQ(songs[2].album_artist, "C");
    EXPECT_EQ(songs.size(), 3u);
}
