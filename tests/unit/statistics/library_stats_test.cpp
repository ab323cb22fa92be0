/*
 * Checks the format vocabulary as plain functions, then the library totals computed from database
 * rows. The vocabulary tables show which of codec, container and format decides when they
 * disagree. The totals take the current time as an argument, so the window for recently added
 * songs is fixed by the test and not by the clock.
 */
#include "statistics/library_stats.h"

#include <gtest/gtest.h>

#include "stats_db_fixture.h"

namespace tavro {
namespace {

using Opt = std::optional<std::string>;

TEST(FormatVocabulary, Lossless) {
    // A codec that is present decides alone, even an empty one: "" with format "flac" is not
    // lossless. The format is read only when there is no codec. Letter case is ignored but blanks
    // are not trimmed, so " flac" is unknown.
    const std::tuple<Opt, const char*, bool> cases[] = {
        {"FLAC", "mp3", true},      {std::nullopt, "FlaC", true}, {"", "flac", false},
        {"alac", "m4a", true},      {"aac", "flac", false},       {"PCM", "", true},
        {std::nullopt, "wv", true}, {" flac", "", false},         {"ÉTÉ", "", false},
    };
    for (const auto& [codec, format, lossless] : cases) {
        EXPECT_EQ(is_lossless_format(codec, format), lossless) << codec.value_or("none") << format;
    }
}

TEST(FormatVocabulary, Categories) {
    // A recognized codec wins over the container, as in flac with opus giving "ogg", and the
    // container wins over the format, as in mp4 with flac giving "aac". An empty codec falls
    // through to the container. "opus" is known as a codec but not as a format, and "mp3 " with
    // its trailing blank matches nothing.
    const std::tuple<Opt, Opt, const char*, const char*> cases[] = {
        // container, codec, format, category
        {std::nullopt, "VORBIS", "", "ogg"},
        {"mp4", "alac", "m4a", "alac"},
        {std::nullopt, "aac", "flac", "aac"},
        {"wav", "pcm", "", "wav"},
        {std::nullopt, std::nullopt, "aif", "aiff"},
        {"mp4", std::nullopt, "flac", "aac"},
        {std::nullopt, std::nullopt, "opus", "other"},
        {std::nullopt, std::nullopt, "mp3 ", "other"},
        {"flac", std::nullopt, "flac", "flac"},
        {"flac", "opus", "oga", "ogg"},
        {"OGG", std::nullopt, "", "ogg"},
        {"AIFF", "", "", "aiff"},
        {std::nullopt, std::nullopt, "M4B", "aac"},
        {std::nullopt, "mp3", "wav", "mp3"},
    };
    for (const auto& [container, codec, format, category] : cases) {
        EXPECT_EQ(format_category(container, codec, format), category) << format;
    }
}

class LibraryFigures : public testing_support::StatsDb {
  protected:
    LibraryStats stats(std::int64_t now) {
        return with([&](sql::Connection& c) { return get_library_stats(c, now); });
    }
};

// SQL's SUM over no rows is NULL, so the zeros also show that the totals turn it into a number.
TEST_F(LibraryFigures, AnEmptyLibraryIsAllZeros) {
    EXPECT_EQ(to_json_text(stats(1000)),
              R"({"total_songs":0,"total_duration":0,"total_file_size":0,"album_count":0,)"
              R"("artist_count":0,"lossless_count":0,"hires_count":0,"this_month_added":0})");
}

TEST_F(LibraryFigures, EveryFigure) {
    const std::int64_t now = 1714586645;
    // Only the first row has both a depth of at least 24 and a rate of at least 48000. The others
    // fall short by rate (44100), by a missing value, by a lossy codec or by a depth of 23. The
    // third row is not lossless because its empty codec hides the flac format.
    const char* songs[] = {
        "codec = 'FLAC', bit_depth = 24, sample_rate = 48000, album = 'Blue', artist = 'A'",
        "format = 'FlaC', bit_depth = 24, sample_rate = 44100, album = 'blue', artist = 'a'",
        "codec = '', format = 'flac', bit_depth = 32, album = '未知专辑', artist = 'A'",
        "codec = 'alac', bit_depth = 32, album = ' UNKNOWN ', artist = 'Unknown Artist'",
        "codec = 'wav', sample_rate = 96000, album = '   ', artist = ''",
        "codec = 'mp3', bit_depth = 24, sample_rate = 96000, album = NULL, artist = NULL",
        "codec = 'aiff', bit_depth = 'deep', sample_rate = 48000, album = 'Blue ', artist = 'A '",
        "codec = 'pcm', bit_depth = 23, sample_rate = 192000",
    };
    int i = 0;
    for (const char* s : songs) {
        // The paths end in .mp3 even for lossless songs, so the counts cannot come from the file
        // name.
        add_song("/m/" + std::to_string(i++) + ".mp3",
                 std::string(s) + ", duration = 100, file_size = 1000");
    }
    // Ids follow the insertion order, from 1 to 8. The ages are 29 days for songs 1 and 2, 31 days
    // for song 3 and exactly 30 days (2592000 seconds) for song 4. The rest have no time at all.
    exec("UPDATE songs SET added_at = " + std::to_string(now - 29 * 86400) +
         " WHERE id <= 2;"
         "UPDATE songs SET added_at = " +
         std::to_string(now - 31 * 86400) +
         " WHERE id = 3;"
         "UPDATE songs SET added_at = " +
         std::to_string(now - 2592000) +
         " WHERE id = 4;"
         "UPDATE songs SET added_at = NULL WHERE id > 4");
    auto s = stats(now);
    EXPECT_EQ(s.total_songs, 8);
    EXPECT_EQ(s.total_duration, 800);
    EXPECT_EQ(s.total_file_size, 8000);
    // Names are compared exactly, including case and trailing blanks. NULL, blank and placeholder
    // names such as ' UNKNOWN ' count as no album, and the same goes for artists.
    EXPECT_EQ(s.album_count, 3);   // Blue, blue, "Blue "
    EXPECT_EQ(s.artist_count, 3);  // A, a, "A "
    EXPECT_EQ(s.lossless_count, 6);
    EXPECT_EQ(s.hires_count, 1);  // a depth that is no number counts as none
    // Songs 1, 2 and 4: the edge of the 30-day window is inside it.
    EXPECT_EQ(s.this_month_added, 3);
}

TEST_F(LibraryFigures, AFailedTotalsReadFailsTheCommand) {
    // The largest 64-bit value plus 1 makes SQLite raise an error instead of wrapping, and that
    // error has to reach the caller rather than turn into a zero total.
    add_song("/m/a.mp3", "duration = 9223372036854775807");
    add_song("/m/b.mp3", "duration = 1");
    EXPECT_THROW(stats(1000), CommandError);  // SUM() overflows
}

}  // namespace
}  // namespace tavro
