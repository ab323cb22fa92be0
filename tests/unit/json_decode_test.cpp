/*
 * Checks how JSON text becomes numbers, texts, enums and records, and which error text comes out
 * when it cannot. The table test names a type, a JSON text and the expected error for each row;
 * run_case picks the decoder for that name and decode_error turns the outcome into a string, with
 * an empty one for success. The second test looks at the decoded values themselves, which the
 * table discards.
 */
#include "host/json_decode.h"

#include <gtest/gtest.h>

#include "host/command_records.h"

namespace tavro {
namespace {

// Runs a decoder on JSON text; returns "" on success or the error text.
template <class T>
std::string decode_error(const std::string& text) {
    // Catching DecodeError alone keeps other failures apart: an exception of another type leaves
    // this function and ends the test instead of being compared as an error text.
    try {
        decode<T>(Json::parse(text));
        return "";
    } catch (const DecodeError& e) {
        return e.what();
    }
}

// One row of the table. The type is a word that run_case knows, such as "u32", and not the name of
// a C++ type.
struct Case {
    std::string type;
    std::string json;
    std::string error;  // "" when accepted
};

// The decoder is a template argument and so fixed at compile time, while the row's type is a
// string; this chain joins the two. A type new to the table needs a branch here as well.
std::string run_case(const Case& c) {
    if (c.type == "u32") return decode_error<std::uint32_t>(c.json);
    if (c.type == "u64") return decode_error<std::uint64_t>(c.json);
    if (c.type == "i64") return decode_error<std::int64_t>(c.json);
    if (c.type == "f32") return decode_error<float>(c.json);
    if (c.type == "bool") return decode_error<bool>(c.json);
    if (c.type == "text") return decode_error<std::string>(c.json);
    if (c.type == "texts") return decode_error<std::vector<std::string>>(c.json);
    if (c.type == "folder_sort") return decode_error<FolderSongSortMode>(c.json);
    if (c.type == "library_sort") return decode_error<LibrarySongSortMode>(c.json);
    if (c.type == "time_range") return decode_error<TimeRange>(c.json);
    if (c.type == "record_play") return decode_error<RecordPlayPayload>(c.json);
    if (c.type == "preview") return decode_error<StatisticsImportPreviewOptions>(c.json);
    if (c.type == "playlist") return decode_error<PlaylistImportItem>(c.json);
    if (c.type == "import") return decode_error<StatisticsImportOptions>(c.json);
    // The failure is added explicitly because the empty string returned next means success: a row
    // with a mistyped name that expects acceptance would otherwise pass without decoding anything.
    ADD_FAILURE() << "unknown type " << c.type;
    return "";
}

// Enums of the sort kind are accepted as a plain string or as a map with one key and a null value,
// while a time range needs its name under "type" or as the element of an array. Records are
// accepted as an object, where unknown keys are ignored, or as an array, where the length must
// match: the track number may be null as seventh element, but six elements are refused. Names are
// compared with case, so "Title" and "Merge" fail.
TEST(JsonDecode, TableOfValuesAndReasons) {
    // The integer rows sit on the limits: 4294967296 is 2^32, one more than u32 holds,
    // 9223372036854775808 is 2^63, one more than i64 holds, and 18446744073709551615 is the
    // largest u64. A number written with a point or an exponent is a float even when it is whole,
    // so 1.0 is refused for u32, and 1e3 is reported by its value as 1000.0. The other way round,
    // the integer 1 is accepted for f32.
    const Case cases[] = {
        {"u32", "215", ""},
        {"u32", "215.5", "invalid type: floating point `215.5`, expected u32"},
        {"u32", "1.0", "invalid type: floating point `1.0`, expected u32"},
        {"u32", "1e3", "invalid type: floating point `1000.0`, expected u32"},
        {"u32", "-1", "invalid value: integer `-1`, expected u32"},
        {"u32", "4294967296", "invalid value: integer `4294967296`, expected u32"},
        {"u32", "\"5\"", "invalid type: string \"5\", expected u32"},
        {"u64", "18446744073709551615", ""},
        {"i64", "-5", ""},
        {"i64", "9223372036854775808",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {"f32", "1", ""},
        {"f32", "-0.25", ""},
        {"f32", "null", "invalid type: null, expected f32"},
        {"bool", "true", ""},
        {"bool", "1", "invalid type: integer `1`, expected a boolean"},
        {"bool", "\"true\"", "invalid type: string \"true\", expected a boolean"},
        {"text", "\"\"", ""},
        {"text", "null", "invalid type: null, expected a string"},
        {"texts", "[]", ""},
        {"texts", "[\"a\", 2]", "invalid type: integer `2`, expected a string"},
        {"texts", "\"a\"", "invalid type: string \"a\", expected a sequence"},
        {"folder_sort", "\"name\"", ""},
        {"folder_sort", "{\"title\": null}", ""},
        {"folder_sort", "\"file_modified_at\"",
         "unknown variant `file_modified_at`, expected one of `title`, `name`, `artist`, "
         "`added_at`, "
         "`added_at_asc`"},
        {"library_sort", "\"Title\"",
         "unknown variant `Title`, expected one of `title`, `artist`, `added_at`, `added_at_asc`, "
         "`file_modified_at`, `file_modified_at_asc`"},
        {"library_sort", "{\"title\": 1}", "invalid type: integer `1`, expected unit variant"},
        {"library_sort", "{}", "invalid value: map, expected map with a single key"},
        {"library_sort", "{\"title\": null, \"artist\": null}",
         "invalid value: map, expected map with a single key"},
        {"library_sort", "7", "invalid type: integer `7`, expected string or map"},
        {"time_range", "{\"type\": \"Days7\"}", ""},
        {"time_range", "{\"type\": \"All\", \"extra\": 1}", ""},
        {"time_range", "[\"Days30\"]", ""},
        {"time_range", "\"Days7\"",
         "invalid type: string \"Days7\", expected internally tagged enum TimeRange"},
        {"time_range", "{}", "missing field `type`"},
        {"time_range", "{\"type\": \"days7\"}",
         "unknown variant `days7`, expected one of `All`, `Days7`, `Days30`, `ThisYear`"},
        {"record_play", "[\"/a\", 1, 2, \"t\", \"a\", \"b\", null]", ""},
        {"record_play",
         "{\"songPath\":\"/a\",\"listenedMs\":-5,\"durationMs\":2,\"title\":\"\","
         "\"artist\":\"\",\"album\":\"\",\"trackNumber\":\"3/12\",\"extra\":{}}",
         ""},
        {"record_play", "[\"/a\", 1, 2, \"t\", \"a\", \"b\"]",
         "invalid length 6, expected struct RecordPlayPayload with 7 elements"},
        {"record_play", "[\"/a\", 1, 2, \"t\", \"a\", \"b\", null, 8]",
         "invalid length 8, expected fewer elements in array"},
        {"record_play", "\"x\"", "invalid type: string \"x\", expected struct RecordPlayPayload"},
        {"record_play", "{\"songPath\":\"/a\"}", "missing field `listenedMs`"},
        {"preview", "[]",
         "invalid length 0, expected struct StatisticsImportPreviewOptions with 1 element"},
        {"playlist", "{\"id\":\"1\",\"name\":\"n\",\"songPaths\":[],\"createdAt\":5}", ""},
        {"import", "{\"filePath\":\"f\",\"mode\":\"merge\"}",
         "missing field `continueDuplicateImport`"},
        {"import", "{\"filePath\":\"f\",\"mode\":\"Merge\",\"continueDuplicateImport\":false}",
         "unknown variant `Merge`, expected one of `overwrite`, `merge`"},
    };
    // The type and the JSON go into the message because a failed row does not stop the loop, and
    // several may be reported from the same source line.
    for (const auto& c : cases) EXPECT_EQ(run_case(c), c.error) << c.type << " " << c.json;
}

// The table would still pass if a decoder put a value into the wrong field, so the values are
// compared here.
TEST(JsonDecode, RecordValuesLandInTheirFields) {
    // The array form has no keys, so position alone decides the field: path, listened time,
    // duration, title, artist, album, track number. The two times differ, 12000 and 215000, so
    // that swapping them would show.
    auto r = decode<RecordPlayPayload>(
        Json::parse(R"(["/a.mp3", 12000, 215000, "T", "A", "B", "3/12"])"));
    EXPECT_EQ(r.song_path, "/a.mp3");
    EXPECT_EQ(r.listened_ms, 12000);
    EXPECT_EQ(r.duration_ms, 215000);
    EXPECT_EQ(r.album, "B");
    EXPECT_EQ(r.track_number, "3/12");
    EXPECT_EQ(decode<TimeRange>(Json::parse(R"({"type":"ThisYear"})")), TimeRange::ThisYear);
    // The map form must give the same enumerator that the key names; the null carries no value of
    // its own.
    EXPECT_EQ(decode<FolderSongSortMode>(Json::parse(R"({"added_at_asc":null})")),
              FolderSongSortMode::AddedAtAsc);
}

}  // namespace
}  // namespace tavro
