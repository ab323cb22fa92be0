/*
 * Checks how the statistics export is turned into JSON text and read back. One test pins the
 * written bytes against a fixed sample, and another sends recent plays through the encoder and
 * decoder. The rest feed parse_statistics_file small hand-built texts: FileText assembles an
 * accepted file from parts, with_song, with_recent and replaced alter one part, and outcome
 * reduces the result to a string. A long table then sets each text against "ok" or one of three
 * refusal texts. The last test looks at the values that come out of accepted texts.
 */
#include "statistics/statistics_file.h"

#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"

namespace tavro {
namespace {

// The values are picked for their written form: optionals both set and unset, an empty album, a
// negative play time, and a list left empty. A change here needs the same change in kSampleText,
// since the two are compared byte for byte.
PortableStatisticsExport sample_file() {
    PortableStatisticsExport f;
    f.format = "tavro-stats";
    f.version = 1;
    f.exported_at = "2024-05-01T18:04:05.12Z";
    f.app_version = "1.3.4";
    f.export_id = "stats-1714586645-1714586645120";
    f.stats.global = {3, 600000, "2024-04-30T08:00:00Z", std::nullopt};
    // The first title mixes characters that are escaped with some that are not. In kSampleText the
    // quote, the newline and 0x01 appear as escapes, while the slash, 0x7f and the Chinese
    // characters stand as they are. The second song has no track number, which drops the member
    // from the text, whereas an unset played time is written as null.
    f.stats.songs = {
        {{"夜曲 \"Live\"\n/\x01\x7f", "周", "", 240000, 3},
         {2, -5, 1, 0, std::nullopt, "2024-05-01T18:04:05Z"}},
        {{"B", "A", "C", 0, std::nullopt}, {1, 7, 0, 1, "2024-04-30T08:00:00Z", std::nullopt}},
    };
    f.stats.daily = {{"2024-05-01", 3, 600000, 2, 1}};
    f.stats.hourly = {{0, 0, 0}, {23, 3, 600000}};
    return f;
}

// The layout as written, byte for byte.
constexpr const char* kSampleText = R"({
  "format": "tavro-stats",
  "version": 1,
  "exported_at": "2024-05-01T18:04:05.12Z",
  "app_version": "1.3.4",
  "export_id": "stats-1714586645-1714586645120",
  "library_fingerprint": null,
  "stats": {
    "global": {
      "total_play_count": 3,
      "total_play_time_ms": 600000,
      "first_played_at": "2024-04-30T08:00:00Z",
      "last_played_at": null
    },
    "songs": [
      {
        "song_identity": {
          "title": "夜曲 \"Live\"\n/\u0001)"
                                    "\x7f"
                                    R"(",
          "artist": "周",
          "album": "",
          "duration_ms": 240000,
          "track_number": 3
        },
        "song_stats": {
          "play_count": 2,
          "play_time_ms": -5,
          "full_play_count": 1,
          "skip_count": 0,
          "first_played_at": null,
          "last_played_at": "2024-05-01T18:04:05Z"
        }
      },
      {
        "song_identity": {
          "title": "B",
          "artist": "A",
          "album": "C",
          "duration_ms": 0
        },
        "song_stats": {
          "play_count": 1,
          "play_time_ms": 7,
          "full_play_count": 0,
          "skip_count": 1,
          "first_played_at": "2024-04-30T08:00:00Z",
          "last_played_at": null
        }
      }
    ],
    "daily": [
      {
        "date": "2024-05-01",
        "play_count": 3,
        "play_time_ms": 600000,
        "unique_songs": 2,
        "unique_artists": 1
      }
    ],
    "hourly": [
      {
        "hour": 0,
        "play_count": 0,
        "play_time_ms": 0
      },
      {
        "hour": 23,
        "play_count": 3,
        "play_time_ms": 600000
      }
    ],
    "recent_plays": []
  }
})";

// Comparing the text alone would not show that the reader understands it, and a round trip alone
// would let both sides change the layout together, so both are checked.
TEST(StatisticsFile, WritesTheLayoutByteForByteAndReadsItBack) {
    const auto file = sample_file();
    const auto text = encode_statistics_export(file);
    EXPECT_EQ(text, kSampleText);
    EXPECT_EQ(decode_statistics_export(text), file);
}

TEST(StatisticsFile, RecentPlaysRoundTrip) {
    auto file = sample_file();
    // The main sample leaves the fingerprint unset and writes it as null; here the set form makes
    // the round trip.
    file.library_fingerprint = "fp";
    file.stats.songs.clear();
    // The second play has empty texts, a zero duration and a negative listened time, none of which
    // the codec may alter or refuse.
    file.stats.recent_plays = {{"2024-05-01T18:04:05Z", "T", "A", "B", 240000, 235000, true, false},
                               {"2024-05-01T18:00:00Z", "", "", "", 0, -5, false, true}};
    const auto text = encode_statistics_export(file);
    // An empty list stays on one line as [], with no line break between the brackets.
    EXPECT_NE(text.find("    \"songs\": [],\n"), std::string::npos);
    // The fragment starts at the line break before "recent_plays" and stops at the brace that
    // opens the second play, so it pins the indentation and the comma between elements as well as
    // the member order.
    EXPECT_NE(text.find(R"(
    "recent_plays": [
      {
        "played_at": "2024-05-01T18:04:05Z",
        "title": "T",
        "artist": "A",
        "album": "B",
        "duration_ms": 240000,
        "listened_ms": 235000,
        "is_full_play": true,
        "is_skip": false
      },
      {)"),
              std::string::npos);
    EXPECT_EQ(decode_statistics_export(text), file);
}

// A small accepted file, assembled from parts that the cases below replace.
struct FileText {
    // library_fingerprint is left out here, as recent_plays is from the payload, so the base file
    // also shows that both members may be absent.
    std::string envelope_head =
        R"("format": "tavro-stats", "version": 1, "exported_at": "t", "app_version": "v", "export_id": "id")";
    std::string global = R"({"total_play_count": 0, "total_play_time_ms": 0})";
    std::string songs = "[]";
    std::string daily = "[]";
    std::string hourly = "[]";
    // The value must bring its own leading comma, because payload() puts it straight after the
    // hourly value.
    std::string payload_tail;  // members after "hourly"

    // The parts are pasted in unchecked, so a case can place null, an array or a repeated key
    // where a well-formed record would stand.
    std::string payload() const {
        return R"({"global": )" + global + R"(, "songs": )" + songs + R"(, "daily": )" + daily +
               R"(, "hourly": )" + hourly + payload_tail + "}";
    }
    std::string text() const { return "{" + envelope_head + R"(, "stats": )" + payload() + "}"; }
};

// The identity and the counters go in as raw JSON, so either may be an object or an array of
// elements. The default counters carry no played times, which the reader accepts as unset.
FileText with_song(std::string identity, std::string stats = R"({"play_count": 1,
    "play_time_ms": 2, "full_play_count": 0, "skip_count": 0})") {
    FileText f;
    f.songs = R"([{"song_identity": )" + identity + R"(, "song_stats": )" + stats + "}]";
    return f;
}
// Holds a single closing brace, at its end. Cases rely on that: replacing "}" with a comma, a new
// member and "}" appends the member.
const std::string kIdentity = R"({"title": "T", "artist": "A", "album": "B", "duration_ms": 1})";

FileText with_recent(std::string play) {
    FileText f;
    f.payload_tail = R"(, "recent_plays": [)" + play + "]";
    return f;
}
// The word true occurs once, as the value of is_skip, so a case can replace "true" to change that
// member and nothing else.
const std::string kRecent =
    R"({"played_at": "p", "title": "T", "artist": "A", "album": "B", "duration_ms": 1, "listened_ms": 2, "is_full_play": false, "is_skip": true})";

// Changes the first match only. A pattern that is not found is recorded as a test failure, because
// the unchanged text would otherwise be parsed and could pass for the wrong reason.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
    auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// "ok", or the text that parsing the bytes answers.
std::string outcome(const std::string& bytes) {
    // Only CommandError is turned into text. Another kind of exception leaves this function and
    // fails the test instead of being mistaken for a refusal.
    try {
        parse_statistics_file(bytes);
        return "ok";
    } catch (const CommandError& e) {
        return e.what();
    }
}

// The table of cases refers to these four strings instead of copying them.
const std::string kOk = "ok";
const std::string kCorrupt(kStatisticsFileCorruptText);
const std::string kTooNew(kStatisticsFileTooNewText);
const std::string kUtf8(kInvalidUtf8StreamText);

TEST(StatisticsFile, WhatTheReaderAcceptsAndRefuses) {
    const std::string base = FileText().text();
    FileText dup_payload;
    // "daily" is already in the payload, so this makes a second one; the repeat is refused even
    // though both lists are empty.
    dup_payload.payload_tail = R"(, "daily": [])";
    FileText extra_payload;
    // An unknown member is skipped with its whole value. Inside that value a repeated key, a -0
    // and a lone surrogate escape do not matter, although -0 as the version is refused.
    extra_payload.payload_tail = R"(, "extra": {"a": [1, {"a": -0}], "a": "\ud800"})";
    FileText dup_unknown;
    // Being unknown does not excuse a repeat at the level of a record itself: two "x" members are
    // refused, unlike the two "a" members nested in the skipped value above.
    dup_unknown.payload_tail = R"(, "x": 1, "x": 1)";
    FileText null_recent;
    // The list may be missing, but when the member is there it must be a list.
    null_recent.payload_tail = R"(, "recent_plays": null)";
    FileText no_times;
    // first_played_at is null and last_played_at is missing, two ways to say unset. The count of
    // -5 shows that totals are not checked for sign.
    no_times.global =
        R"({"total_play_count": -5, "total_play_time_ms": 0, "first_played_at": null})";
    FileText float_count;
    float_count.global = R"({"total_play_count": 5.0, "total_play_time_ms": 0})";
    FileText dup_null;
    // Both values are null, so the repeat cannot be noticed by looking at whether the field
    // already holds a value; the key itself has to be remembered.
    dup_null.global =
        R"({"total_play_count": 0, "total_play_time_ms": 0, "last_played_at": null, "last_played_at": null})";
    FileText global_array;
    global_array.global = R"([1, 2, null, "t"])";
    FileText global_array_short;
    // In the object form last_played_at may be left out, but the array form needs its place
    // filled, so three elements are refused where four pass.
    global_array_short.global = R"([1, 2, null])";
    FileText hourly;
    // Each entry may choose its own form, so one list can mix an array and an object. Hour 24
    // passes because the reader does not limit the hour to 0 to 23.
    hourly.hourly = R"([[7, 3, 540000], {"hour": 24, "play_count": 0, "play_time_ms": 0}])";
    FileText hourly_short;
    hourly_short.hourly = "[[7, 3]]";
    FileText hourly_long;
    // An array has no names by which to skip what is unknown, so a surplus element is refused
    // where a surplus object member would be ignored.
    hourly_long.hourly = "[[7, 3, 1, 2]]";
    FileText daily_extra;
    daily_extra.daily =
        R"([{"date": "", "play_count": 1, "play_time_ms": 2, "unique_songs": 3, "unique_artists": 4, "more": [[]]}])";
    FileText songs_null;
    songs_null.songs = "null";
    FileText entry_array;
    // The forms also mix across levels: the entry is an array of two, its identity an object and
    // its counters an array of six.
    entry_array.songs = "[[" + kIdentity + ", [1, 2, 3, 4, null, null]]]";
    FileText entry_short;
    entry_short.songs = "[[" + kIdentity + "]]";
    FileText daily_object;
    daily_object.daily = "{}";

    struct Case {
        const char* what;
        std::string bytes;
        const std::string& expect;
    };
    // The envelope array needs seven elements, with null for an unset fingerprint, but the payload
    // array may drop recent_plays at its end and have four or five. Versions up to 1 pass, even 0
    // and -3. Version 2 is too new, yet a wrong format name is reported as corrupt even with
    // version 2. The version must be written as a plain integer within 64 signed bits: 1.0, 1e0
    // and 2^63, one above the largest value, are refused. Invalid UTF-8 has its own text, even
    // inside a member that is skipped.
    const Case cases[] = {
        {"the base file", base, kOk},
        {"white space around it", " \r\n\t" + base + "\n  ", kOk},
        {"members in another order",
         R"({"stats": )" + FileText().payload() +
             R"(, "export_id": "id", "app_version": "v", "exported_at": "t", "version": 1, "format": "tavro-stats"})",
         kOk},
        {"the envelope as seven elements",
         R"(["tavro-stats", 1, "t", "v", "id", null, )" + FileText().payload() + "]", kOk},
        {"the envelope as six elements",
         R"(["tavro-stats", 1, "t", "v", "id", )" + FileText().payload() + "]", kCorrupt},
        {"the envelope as eight elements",
         R"(["tavro-stats", 1, "t", "v", "id", null, )" + FileText().payload() + ", 1]", kCorrupt},
        {"the payload as four elements",
         replaced(base, FileText().payload(),
                  R"([{"total_play_count": 0, "total_play_time_ms": 0}, [], [], []])"),
         kOk},
        {"the payload as five elements",
         replaced(base, FileText().payload(), R"([[0, 0, null, null], [], [], [], []])"), kOk},
        {"the payload as three elements",
         replaced(base, FileText().payload(), "[[0, 0, null, null], [], []]"), kCorrupt},
        {"the payload as six elements",
         replaced(base, FileText().payload(), "[[0, 0, null, null], [], [], [], [], []]"),
         kCorrupt},
        {"unknown members at every level",
         replaced(extra_payload.text(), R"("format")", R"("Format": [{}], "format")"), kOk},
        {"a fingerprint text",
         replaced(base, R"("version")", R"("library_fingerprint": "fp", "version")"), kOk},
        {"a fingerprint number",
         replaced(base, R"("version")", R"("library_fingerprint": 1, "version")"), kCorrupt},
        {"a repeated envelope key",
         replaced(base, R"("version": 1)", R"("version": 1, "version": 1)"), kCorrupt},
        {"a repeated payload key", dup_payload.text(), kCorrupt},
        {"a repeated key that the record does not define", dup_unknown.text(), kCorrupt},
        {"a repeated key whose values are both null", dup_null.text(), kCorrupt},
        {"no played times, -5 plays", no_times.text(), kOk},
        {"the totals as four elements", global_array.text(), kOk},
        {"the totals as three elements", global_array_short.text(), kCorrupt},
        {"5.0 plays", float_count.text(), kCorrupt},
        {"recent plays null", null_recent.text(), kCorrupt},
        {"songs null", songs_null.text(), kCorrupt},
        {"days as an object", daily_object.text(), kCorrupt},
        {"version 0", replaced(base, R"("version": 1)", R"("version": 0)"), kOk},
        {"version -3", replaced(base, R"("version": 1)", R"("version": -3)"), kOk},
        {"version 2", replaced(base, R"("version": 1)", R"("version": 2)"), kTooNew},
        {"another format with version 2",
         replaced(replaced(base, R"("version": 1)", R"("version": 2)"), "tavro-stats",
                  "tavro-stat"),
         kCorrupt},
        {"version 1.0", replaced(base, R"("version": 1)", R"("version": 1.0)"), kCorrupt},
        {"version 1e0", replaced(base, R"("version": 1)", R"("version": 1e0)"), kCorrupt},
        {"version \"1\"", replaced(base, R"("version": 1)", R"("version": "1")"), kCorrupt},
        {"version -0", replaced(base, R"("version": 1)", R"("version": -0)"), kCorrupt},
        {"version 2^63", replaced(base, R"("version": 1)", R"("version": 9223372036854775808)"),
         kCorrupt},
        {"a byte-order mark", "\xEF\xBB\xBF" + base, kCorrupt},
        {"a second value after it", base + " {}", kCorrupt},
        {"a comma after it", base + ",", kCorrupt},
        {"truncated", base.substr(0, base.size() - 1), kCorrupt},
        {"empty", "", kCorrupt},
        {"only white space", " \n", kCorrupt},
        {"null", "null", kCorrupt},
        {"a number", "1", kCorrupt},
        {"a text", R"("tavro-stats")", kCorrupt},
        {"invalid UTF-8 in a text", replaced(base, R"("t")", "\"\xC3\x28\""), kUtf8},
        {"invalid UTF-8 in a skipped member",
         replaced(base, R"("format")", "\"x\": \"\xFF\", \"format\""), kUtf8},
        {"a song without a track number", with_song(kIdentity).text(), kOk},
        {"a null track number",
         with_song(replaced(kIdentity, "}", R"(, "track_number": null})")).text(), kOk},
        {"a track number as text",
         with_song(replaced(kIdentity, "}", R"(, "track_number": "3"})")).text(), kCorrupt},
        {"an identity of five elements", with_song(R"(["T", "A", "B", 1, null])").text(), kOk},
        {"an identity of four elements", with_song(R"(["T", "A", "B", 1])").text(), kCorrupt},
        {"a title with a capital letter", with_song(replaced(kIdentity, "title", "Title")).text(),
         kCorrupt},
        {"counters without skip_count",
         with_song(kIdentity, R"({"play_count": 1, "play_time_ms": 2, "full_play_count": 0})")
             .text(),
         kCorrupt},
        {"counters as six elements", with_song(kIdentity, R"([1, 2, 3, 4, null, "t"])").text(),
         kOk},
        {"an entry as two elements", entry_array.text(), kOk},
        {"an entry as one element", entry_short.text(), kCorrupt},
        {"hours in both forms, hour 24", hourly.text(), kOk},
        {"an hour of two elements", hourly_short.text(), kCorrupt},
        {"an hour of four elements", hourly_long.text(), kCorrupt},
        {"a day with a nested extra member", daily_extra.text(), kOk},
        {"a recent play", with_recent(kRecent).text(), kOk},
        {"a recent play listened -5",
         with_recent(replaced(kRecent, R"("listened_ms": 2)", R"("listened_ms": -5)")).text(), kOk},
        {"is_skip 1", with_recent(replaced(kRecent, "true", "1")).text(), kCorrupt},
        {"is_skip null", with_recent(replaced(kRecent, "true", "null")).text(), kCorrupt},
        {"duration_ms 1000.0",
         with_recent(replaced(kRecent, R"("duration_ms": 1)", R"("duration_ms": 1000.0)")).text(),
         kCorrupt},
        {"a title null",
         with_recent(replaced(kRecent, R"("title": "T")", R"("title": null)")).text(), kCorrupt},
    };
    // EXPECT lets the loop go on after a mismatch, and the message adds the case's name and its
    // bytes, since the failing line is the same for the whole table.
    for (const auto& c : cases) EXPECT_EQ(outcome(c.bytes), c.expect) << c.what << "\n" << c.bytes;
}

// The table above shows only whether a text is accepted. This test checks that object members,
// array elements and absent members end in the right fields.
TEST(StatisticsFile, ValuesReadFromTheAcceptedForms) {
    FileText f = with_song(replaced(kIdentity, "}", R"(, "track_number": 7})"));
    f.hourly = R"([[7, 3, 540000]])";
    // last_played_at is left out and must come back as nullopt, while the text "a" is kept
    // although it is not a time.
    f.global = R"({"total_play_count": -5, "total_play_time_ms": 1, "first_played_at": "a"})";
    auto file = parse_statistics_file(f.text());
    EXPECT_EQ(file.stats.global, (PortableGlobalStats{-5, 1, "a", std::nullopt}));
    ASSERT_EQ(file.stats.songs.size(), 1u);
    EXPECT_EQ(file.stats.songs[0].song_identity, (SongIdentity{"T", "A", "B", 1, 7}));
    EXPECT_EQ(file.stats.songs[0].song_stats,
              (PortableSongStats{1, 2, 0, 0, std::nullopt, std::nullopt}));
    EXPECT_EQ(file.stats.hourly, (std::vector<PortableHourlyStats>{{7, 3, 540000}}));
    EXPECT_FALSE(file.library_fingerprint);
    EXPECT_TRUE(file.stats.recent_plays.empty());

    auto escaped = parse_statistics_file(
        replaced(FileText().text(), R"("export_id": "id")", R"("export_\u0069d": "\u4e2d\n")"));
    EXPECT_EQ(escaped.export_id, "中\n");
}

}  // namespace
}  // namespace tavro
