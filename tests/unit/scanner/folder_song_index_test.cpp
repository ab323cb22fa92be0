/*
 * Checks two layers of the stored-song index. The name-list codec runs on plain strings, while
 * load_folder_song_index reads rows from a fresh temporary database. Rows go in as raw SQL rather
 * than through the scan writer, so the tests can store negative numbers, NULLs and mistyped
 * values. The loaded index pairs each song with a size and time stamp at the same position, and
 * find maps a path to that position.
 */
#include "music/scanner/folder_song_index.h"

#include <gtest/gtest.h>

#include "music/scanner/name_list.h"
#include "scan_fixtures.h"

namespace tavro {
namespace {

using scan_test::TempFolder;

// Splices the given text straight after VALUES, so callers pass one or more parenthesised rows
// whose items follow the column order below. Columns left out, such as container, stay at their
// defaults.
void insert_raw(sql::Connection& c, const std::string& values) {
    c.exec(
        "INSERT INTO songs (path, title, artist, artist_names, album, duration, bit_depth, "
        "file_size, file_modified_at, format) VALUES " +
        values);
}

TEST(NameList, EncodesCompactAndDecodesOnlyArraysOfStrings) {
    EXPECT_EQ(encode_name_list({}), "[]");
    EXPECT_EQ(encode_name_list({"A", "周杰伦", "x\"y"}), R"(["A","周杰伦","x\"y"])");
    struct Case {
        std::optional<std::string> text;
        std::vector<std::string> expected;
    };
    // Decoding is all or nothing: ["a",1] gives an empty list, not {"a"}. Absent text, broken
    // JSON, a trailing comma and the invalid UTF-8 byte \xff end the same way, without an
    // exception.
    const Case cases[] = {
        {std::nullopt, {}},
        {"", {}},
        {"not json", {}},
        {R"({"a":1})", {}},
        {R"(["a",1])", {}},
        {R"(["a","b"])", {"a", "b"}},
        {"[]", {}},
        {R"(["a\"b","\u00e9"])", {"a\"b", "é"}},
        {R"(["a",])", {}},
        {R"([ "a" , "b" ])", {"a", "b"}},
        {R"(["]",""])", {"]", ""}},
        {R"(["a")", {}},
        {"[\"a\xff\"]", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_name_list(c.text), c.expected) << *c.text;
}

TEST(FolderSongIndex, SelectsTheSubtreeCaseSensitively) {
    TempFolder dir;
    auto db = scan_test::open_db(dir);
    db->with([](sql::Connection& c) {
        // Each row probes one edge of "under /m": the folder path itself and deep descendants
        // count, while /m2 shares only the leading characters and /M differs only in case.
        insert_raw(c,
                   "('/m/a.mp3','t','a','[\"a\"]','al',1,16,10,5,'mp3'),"
                   "('/m/x/y/z/deep.mp3','t','a','[]','al',1,16,10,5,'mp3'),"
                   "('/m', 't','a','[]','al',1,16,10,5,'mp3'),"
                   "('/m2/sibling.mp3','t','a','[]','al',1,16,10,5,'mp3'),"
                   "('/M/upper.mp3','t','a','[]','al',1,16,10,5,'mp3'),"
                   "('/m%/literal.mp3','t','a','[]','al',1,16,10,5,'mp3')");
    });
    auto index = db->with([](sql::Connection& c) { return load_folder_song_index(c, "/m"); });
    std::vector<std::string> keys;
    for (auto& song : index.songs) keys.push_back(song.path);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"/m", "/m/a.mp3", "/m/x/y/z/deep.mp3"}));
    // Read as a LIKE pattern, /m% would also match /m/a.mp3 and /m2/sibling.mp3. A single hit
    // shows that the percent sign is taken literally.
    auto pct = db->with([](sql::Connection& c) { return load_folder_song_index(c, "/m%"); });
    ASSERT_EQ(pct.size(), 1u);
    EXPECT_TRUE(pct.find("/m%/literal.mp3"));
}

TEST(FolderSongIndex, ReadsValuesByTheReadingRules) {
    TempFolder dir;
    auto db = scan_test::open_db(dir);
    db->with([](sql::Connection& c) {
        // SQLite keeps 'three' as text even in an integer column, because it cannot be converted,
        // so the third row reaches the loader with a wrong type.
        insert_raw(c,
                   "('/m/neg.mp3','t','a','not a list','al',-5,300,-7,-1,'mp3'),"
                   "('/m/big.mp3',NULL,NULL,NULL,NULL,5000000000,24,99,1700000000,NULL),"
                   "('/m/bad.mp3','t','a','[]','al','three',16,10,5,'mp3')");
    });
    auto index = db->with([](sql::Connection& c) { return load_folder_song_index(c, "/m"); });
    ASSERT_EQ(index.size(), 2u) << "a text in an integer column skips the row";

    ASSERT_TRUE(index.find("/m/neg.mp3") && index.find("/m/big.mp3"));
    const SongRecord& neg = index.songs[*index.find("/m/neg.mp3")];
    const StoredStamp& neg_stamp = index.stamps[*index.find("/m/neg.mp3")];
    EXPECT_TRUE(neg.id.has_value());
    EXPECT_EQ(neg.name, "neg.mp3");
    // Negative durations and sizes read as 0, whereas a bit depth of 300 is dropped to no value.
    EXPECT_EQ(neg.duration, 0u);
    EXPECT_FALSE(neg.bit_depth.has_value());
    EXPECT_EQ(neg.file_size, 0u);
    EXPECT_EQ(neg_stamp.size, 0u);
    EXPECT_FALSE(neg.file_modified_at.has_value());
    // The stamp keeps the signed time -1 although the record reports no time at all.
    EXPECT_EQ(neg_stamp.mtime, -1);
    EXPECT_TRUE(neg.artist_names.empty());

    const SongRecord& big = index.songs[*index.find("/m/big.mp3")];
    const StoredStamp& big_stamp = index.stamps[*index.find("/m/big.mp3")];
    // 5000000000 exceeds 32 bits and is clamped to 4294967295 instead of wrapping round to
    // 705032704.
    EXPECT_EQ(big.duration, 4294967295u);
    EXPECT_EQ(big.bit_depth, 24);
    EXPECT_EQ(big.title, "");
    EXPECT_EQ(big.format, "");
    EXPECT_FALSE(big.container.has_value());
    EXPECT_EQ(big.file_modified_at, 1700000000u);
    EXPECT_EQ(big_stamp.mtime, 1700000000);
}

}  // namespace
}  // namespace tavro
