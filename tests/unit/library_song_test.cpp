/*
 * Pins down how rows of the songs table become LibrarySong records and JSON text. The tests fill
 * the fixture's database with add_song, whose second argument is a list of SQL assignments, and
 * read it back on the shared connection through with. Two read paths are covered:
 * load_all_library_songs gives records, and load_library_song_list gives the reply form. The
 * earlier tests check the records against literal values; the later ones take the records as the
 * reference, so both paths must agree on order, on skipped rows and on the text byte for byte.
 */
#include "music/library_song.h"

#include <gtest/gtest.h>

#include "library_db_fixture.h"

namespace tavro {
namespace {

using testing_support::LibraryDb;
using Strings = std::vector<std::string>;

class LibrarySongs : public LibraryDb {
  protected:
    std::vector<LibrarySong> load() {
        return with([](sql::Connection& c) { return load_all_library_songs(c); });
    }
    // For tests that store one row. The count check is an EXPECT because an ASSERT cannot be used
    // in a method that returns a value; when the count is zero, a default record is returned so
    // that front() is not called on an empty vector.
    LibrarySong only_song() {
        auto songs = load();
        EXPECT_EQ(songs.size(), 1u);
        return songs.empty() ? LibrarySong{} : songs.front();
    }
};

TEST_F(LibrarySongs, EmptyTableGivesEmptyList) {
    EXPECT_TRUE(load().empty());
}

// The whole text is compared, so a moved key fails as much as a wrong value. NULL does not come
// out alike everywhere: title, artist and format become an empty string, duration and the rates
// become 0, while cover_thumb_path, bit_depth, the track and disc numbers, the times, codec and
// container stay null. The name is the last part of the path.
TEST_F(LibrarySongs, NullColumnsAndJsonKeyOrder) {
    add_song("/m/a.mp3");
    auto s = only_song();
    EXPECT_EQ(
        to_json_text(s),
        R"({"id":1,"name":"a.mp3","title":"","path":"/m/a.mp3","artist":"",)"
        R"("artist_names":[],"effective_artist_names":[],"album":"","album_artist":"",)"
        R"("album_key":"","is_various_artists_album":false,"collapse_artist_credits":false,)"
        R"("duration":0,"cover_thumb_path":null,"bitrate":0,"sample_rate":0,"bit_depth":null,)"
        R"("format":"","track_number":null,"disc_number":null,"added_at":null,)"
        R"("file_modified_at":null,"codec":null,"container":null})");
}

TEST_F(LibrarySongs, FullRowAsJson) {
    // file_size is stored here but has no key in the JSON. added_at is 0 and must be written as 0,
    // since a stored zero differs from the null that a NULL column gives.
    add_song("/m/Sub/b.flac",
             "title = 'T', artist = 'A', artist_names = '[\"A\",\"B\"]', "
             "effective_artist_names = '[\"E\"]', album = 'Al', album_artist = 'AA', "
             "album_key = 'k', is_various_artists_album = 1, collapse_artist_credits = 0, "
             "duration = 215, cover_thumb_path = '/c/t.jpg', bitrate = 900, sample_rate = 44100, "
             "bit_depth = 24, format = 'flac', container = 'ogg', codec = 'flac', "
             "file_size = 10, track_number = '03', disc_number = '1', added_at = 0, "
             "file_modified_at = 1700000000");
    EXPECT_EQ(to_json_text(only_song()),
              R"({"id":1,"name":"b.flac","title":"T","path":"/m/Sub/b.flac","artist":"A",)"
              R"("artist_names":["A","B"],"effective_artist_names":["E"],"album":"Al",)"
              R"("album_artist":"AA","album_key":"k","is_various_artists_album":true,)"
              R"("collapse_artist_credits":false,"duration":215,"cover_thumb_path":"/c/t.jpg",)"
              R"("bitrate":900,"sample_rate":44100,"bit_depth":24,"format":"flac",)"
              R"("track_number":"03","disc_number":"1","added_at":0,"file_modified_at":1700000000,)"
              R"("codec":"flac","container":"ogg"})");
}

TEST_F(LibrarySongs, NumberRules) {
    // Each stored value goes into columns with different rules. Duration and the rates are clamped
    // to 32 bits: -5 gives 0 and 5000000000 gives 4294967295. A bit depth outside 0 to 255 is
    // none, so 255 is kept and 256 is not. A negative time is none, while 5000000000 fits. The
    // flag is true for any non-zero number, negative ones included.
    struct {
        const char* stored;  // SQL literal
        std::uint32_t duration;
        std::optional<int> bit_depth;
        std::optional<std::uint64_t> added_at;
        bool flag;
    } cases[] = {
        {"NULL", 0, std::nullopt, std::nullopt, false},
        {"-5", 0, std::nullopt, std::nullopt, true},
        {"0", 0, 0, 0, false},
        {"24", 24, 24, 24, true},
        {"255", 255, 255, 255, true},
        {"256", 256, std::nullopt, 256, true},
        {"-1", 0, std::nullopt, std::nullopt, true},
        {"2", 2, 2, 2, true},
        {"5000000000", 4294967295u, std::nullopt, 5000000000u, true},
    };
    for (const auto& c : cases) {
        // The row of the case before must go, as only_song expects exactly one.
        exec("DELETE FROM songs");
        std::string v = c.stored;
        add_song("/m/a.mp3", "duration = " + v + ", bitrate = " + v + ", sample_rate = " + v +
                                 ", bit_depth = " + v + ", added_at = " + v +
                                 ", file_modified_at = " + v + ", is_various_artists_album = " + v);
        auto s = only_song();
        EXPECT_EQ(s.duration, c.duration) << v;
        EXPECT_EQ(s.bitrate, c.duration) << v;
        EXPECT_EQ(s.sample_rate, c.duration) << v;
        // The bit depth is widened to optional<int> to match the table's type, which keeps none
        // apart from a stored 0.
        EXPECT_EQ(s.bit_depth ? std::optional<int>(*s.bit_depth) : std::nullopt, c.bit_depth) << v;
        EXPECT_EQ(s.added_at, c.added_at) << v;
        EXPECT_EQ(s.file_modified_at, c.added_at) << v;
        EXPECT_EQ(s.is_various_artists_album, c.flag) << v;
    }
}

TEST_F(LibrarySongs, ArtistNamesJson) {
    // The names are taken all or not at all: one element that is no string, a trailing comma, a
    // missing bracket or text after the array empties the list, so '["A",2]' does not give "A".
    // JSON white space around the array is allowed, and blanks inside a name are kept, as in " A
    // ".
    struct {
        const char* stored;
        Strings names;
    } cases[] = {
        {"'[\"A\",\"B\"]'", {"A", "B"}},
        {"'[\"A\",\"B\"] \t\r\n'", {"A", "B"}},
        {"' [\" A \",\"A\"]'", {" A ", "A"}},
        {"'[\"A\",\"B\"]x'", {}},
        {"'[1,2]'", {}},
        {"'[\"A\",2]'", {}},
        {"'{}'", {}},
        {"''", {}},
        {"'not json'", {}},
        {"'\"A\"'", {}},
        {"'[\"A\"] // c'", {}},
        {"'[\"a\\\"b\",\"\\u00e9\"]'", {"a\"b", "é"}},  // escapes
        {"'[\"A\",]'", {}},
        {"'[\"A\" ,\"B\"]'", {"A", "B"}},
        {"'[\"]\",\"\"]'", {"]", ""}},
        {"'[\"A\"'", {}},
        {"'[\"周\",\"x\"]'", {"周", "x"}},
        {"X'EFBBBF5B5D'", {}},  // a byte-order mark is no JSON white space (blob: row skipped)
        {"'\xEF\xBB\xBF[\"A\"]'", {}},
        {"NULL", {}},
    };
    for (const auto& c : cases) {
        exec("DELETE FROM songs");
        add_song("/m/a.mp3", std::string("artist_names = ") + c.stored);
        auto songs = load();
        // The X'...' literal stores a blob, and a blob in this column drops the whole row. Bad
        // JSON stored as text only empties the names, so the other cases still expect one song.
        if (std::string_view(c.stored).starts_with("X'")) {
            EXPECT_TRUE(songs.empty()) << c.stored;
            continue;
        }
        ASSERT_EQ(songs.size(), 1u) << c.stored;
        EXPECT_EQ(songs[0].artist_names, c.names) << c.stored;
    }
}

// The key is the last part of the path, not the whole path. /z/a.mp3 was added before /m/a.mp3,
// and with equal names the lower id comes first. Bytes decide the rest: "/" (0x2F) is before "A"
// (0x41), which is before "a" (0x61).
TEST_F(LibrarySongs, SortedByFileNameBytesThenId) {
    add_song("/m/b.mp3");
    add_song("/z/a.mp3");
    add_song("/m/A.mp3");
    add_song("/m/a.mp3");
    add_song("/");
    Strings paths;
    for (const auto& s : load()) paths.push_back(s.path);
    EXPECT_EQ(paths, (Strings{"/", "/m/A.mp3", "/z/a.mp3", "/m/a.mp3", "/m/b.mp3"}));
    EXPECT_EQ(load().front().name, "/");
    // The reply form lists the same records in the same order.
    auto list = with([](sql::Connection& c) { return load_library_song_list(c); });
    EXPECT_EQ(to_json_text(list), to_json_text(load()));
}

// One column of the wrong storage type, or text that is not UTF-8, drops the row and leaves its
// neighbours alone. Of the seven rows added, two load.
TEST_F(LibrarySongs, UnreadableRowsAreLeftOut) {
    add_song("/m/ok.mp3");
    add_song("/m/text-duration.mp3", "duration = 'abc'");
    add_song("/m/real-bitrate.mp3", "bitrate = 1.5");
    add_song("/m/blob-title.mp3", "title = X'41'");
    add_song("/m/bad-utf8.mp3", "album = CAST(X'FF41' AS TEXT)");
    add_song("/m/text-flag.mp3", "is_various_artists_album = 'yes'");
    // The badge facts (container, codec) and the unread file_size may hold anything; a
    // codec or container that is no text is none.
    add_song("/m/odd-codec.mp3",
             "codec = X'35', container = CAST(X'FF41' AS TEXT), file_size = 'big'");
    Strings paths;
    for (const auto& s : load()) paths.push_back(s.path);
    // "odd-codec.mp3" sorts before "ok.mp3" because "d" is below "k", so front() in the checks
    // that follow is the row with the odd codec.
    EXPECT_EQ(paths, (Strings{"/m/odd-codec.mp3", "/m/ok.mp3"}));
    EXPECT_EQ(load().front().codec, std::nullopt);
    EXPECT_EQ(load().front().container, std::nullopt);
}

// A numeric reading would turn '03' into 3 and lose the leading zero.
TEST_F(LibrarySongs, TrackNumberStaysText) {
    add_song("/m/a.mp3", "track_number = '03'");
    EXPECT_EQ(only_song().track_number, std::optional<std::string>("03"));
}

// The reply is encoded from the columns as they are read, apart from the records: for every
// kind of stored row it must be the text the records give.
TEST_F(LibrarySongs, EncodedListIsTheRecordsText) {
    // The last case puts this text into both title and album_key, so that one row's JSON is over
    // 3,000,000 bytes long.
    const std::string big(1500000, 'x');  // longer than a block of row texts
    struct {
        const char* path;
        std::string assignments;
    } cases[] = {
        {"/m/a.mp3", ""},
        {"/m/Sub/b.flac",
         "title = 'T', artist = 'A', artist_names = '[\"A\",\"B\"]', "
         "effective_artist_names = '[\"E\"]', album = 'Al', album_artist = 'AA', "
         "album_key = 'k', is_various_artists_album = 1, duration = 215, "
         "cover_thumb_path = '/c/t.jpg', bitrate = 900, sample_rate = 44100, bit_depth = 24, "
         "format = 'flac', track_number = '03', disc_number = '1', added_at = 0, "
         "file_modified_at = 1700000000, codec = 'alac', container = 'mp4'"},
        {"/m/odd.m4a", "codec = 5, container = X'41'"},
        {"/m/q\"b\\s.mp3",
         "title = 'a\"b\\c' || char(10) || char(1) || char(127), album = '周杰伦'"},
        {"/m/names.mp3",
         "artist_names = '[\"a\\\"b\",\"\\u00e9\"]', effective_artist_names = '[\"A\" ,\"B\"]'"},
        {"/m/ws.mp3", "artist_names = '[\"A\"] ', effective_artist_names = 'not json'"},
        {"/m/bom.mp3", "artist_names = '\xEF\xBB\xBF[\"A\"]', effective_artist_names = '[]'"},
        {"/m/ctl.mp3", "artist_names = '[\"a' || char(9) || 'b\"]', effective_artist_names = ''"},
        {"/m/nums.mp3",
         "id = -7, duration = -5, bitrate = 5000000000, sample_rate = 0, bit_depth = 256, "
         "added_at = -1, file_modified_at = 5000000000, collapse_artist_credits = 3"},
        {"/m/empty.mp3", "title = '', cover_thumb_path = '', track_number = '', format = ''"},
        {"/", ""},
        {"/m/..", ""},
        {"/m/x/./", ""},
        {"", ""},
        {"/m/big.mp3", "title = '" + big + "', album_key = '" + big + "'"},
    };
    for (const auto& c : cases) {
        exec("DELETE FROM songs");
        add_song(c.path, c.assignments);
        auto list = with([](sql::Connection& cn) { return load_library_song_list(cn); });
        auto records = load();
        // Without this check, a row left out by both paths would compare "[]" with "[]" and the
        // case would pass having tested nothing.
        ASSERT_EQ(records.size(), 1u) << c.path;
        EXPECT_EQ(list.size(), 1u) << c.path;
        EXPECT_EQ(to_json_text(list), to_json_text(records)) << c.path;
    }
}

// Many rows fill several blocks; the order and every row's text stay those of the records,
// with unreadable rows left out as they are there.
TEST_F(LibrarySongs, EncodedListOfManyRowsIsTheRecordsText) {
    // 7919 shares no factor with 1000, so each name comes up three times, at i, i + 1000 and i +
    // 2000. The folder number i % 13 differs between those three, as 1000 % 13 is 12 and 2000 % 13
    // is 11, so the paths stay distinct while the names tie and fall back to id order.
    for (int i = 0; i < 3000; ++i) {
        std::string name = std::to_string((i * 7919) % 1000);  // repeated names keep id order
        add_song("/m/" + std::to_string(i % 13) + "/" + name + ".mp3",
                 "title = '" + std::string(static_cast<std::size_t>(i % 700), 't') +
                     "', artist_names = '[\"A" + std::to_string(i) + "\"]'" +
                     (i % 97 == 0 ? ", duration = 'bad'" : ""));
    }
    auto list = with([](sql::Connection& c) { return load_library_song_list(c); });
    auto records = load();
    // The rows with a bad duration are the multiples of 97 from 0 to 2910, which is 31 of them, so
    // 2969 remain.
    EXPECT_EQ(records.size(), 3000u - 31u);
    EXPECT_EQ(list.size(), records.size());
    EXPECT_EQ(to_json_text(list), to_json_text(records));
}

}  // namespace
}  // namespace tavro
