/*
 * Runs the format and quality counts over small song tables and compares every counter. The main
 * test replaces the table with a single row per case and reads both distributions from it, so a
 * correct answer is a one in the expected family and class and a zero in the rest. The other tests
 * pin the JSON text of an empty library and what happens when SQLite interrupts a scan partway.
 */
#include "statistics/format_distributions.h"

#include <gtest/gtest.h>

#include "stats_db_fixture.h"

namespace tavro {
namespace {

class Distributions : public testing_support::StatsDb {
  protected:
    FormatDistribution formats() { return with(get_format_distribution); }
    QualityDistribution qualities() { return with(get_quality_distribution); }
};

// One song at a time: the one family and the one class that it counts in.
TEST_F(Distributions, EachSongCountsOnceInEach) {
    struct Case {
        const char* columns;  // format, container, codec, bit_depth, sample_rate, bitrate
        const char* family;
        const char* quality;
    };
    // For lossless songs "hires" takes both 24 bits and 48000 Hz: the wav row (24 bits, 44100 Hz)
    // and the aif row (16 bits, 96000 Hz) each miss one and stay "super_quality". For the rest,
    // bitrate alone decides, with 256 as the lowest "high_quality" value, so 255 gives "other".
    // Class and family are independent: the row without a format is in family "other" but, at 300,
    // in class "high_quality".
    const Case cases[] = {
        {"'m4a', 'mp4', 'alac', 24, 48000, 0", "alac", "hires"},  // the codec decides first
        {"'flac', NULL, NULL, 16, 44100, 900", "flac", "super_quality"},
        {"'flac', NULL, '', 24, 96000, 256", "flac", "high_quality"},  // "" is a codec: lossy
        {"'flac', NULL, '', 24, 96000, 255", "flac", "other"},
        {"'flac', NULL, X'666C6163', 24, 48000, 0", "flac", "hires"},  // a blob codec is absent
        {"'FLAC', NULL, NULL, 24, 48000, NULL", "flac", "hires"},
        {"'flac', NULL, NULL, NULL, 192000, 0", "flac", "super_quality"},
        {"'flac', NULL, NULL, 24.5, 96000, 0", "flac", "super_quality"},  // unreadable depth
        {"'flac', NULL, NULL, 24, 'high', 0", "flac", "super_quality"},   // unreadable rate
        {"'wav', NULL, 'pcm', 24, 44100, 1411", "wav", "super_quality"},
        {"'aif', NULL, NULL, 16, 96000, 0", "aiff", "super_quality"},
        {"'mp3', NULL, 'mp3', NULL, 48000, 256", "mp3", "high_quality"},
        {"'mp3', NULL, 'MP3', 24, 96000, 255", "mp3", "other"},  // depth and rate play no part
        {"'mp3', NULL, 'mp3', 24, 96000, 'fast'", "mp3", "other"},
        {"'ogg', 'ogg', 'vorbis', NULL, 44100, 320", "ogg", "high_quality"},
        {"'opus', 'ogg', 'opus', NULL, 48000, NULL", "ogg", "other"},
        {"'m4b', 'mp4', 'aac', NULL, 44100, 128", "aac", "other"},
        {"'wma', NULL, 'wmav2', NULL, 44100, 192", "other", "other"},
        {"NULL, NULL, NULL, 24, 96000, 300", "other", "high_quality"},
        {"X'00', NULL, NULL, NULL, NULL, NULL", "other", "other"},
    };
    for (const auto& c : cases) {
        // Each case reuses the path /m/x and expects counts of one, so the previous row has to go
        // first.
        exec("DELETE FROM songs");
        // The case text is pasted in as SQL literals, which lets a row hold NULL, a blob or text
        // in a numeric column. Its values must follow this column order.
        exec(std::string("INSERT INTO songs (path, format, container, codec, bit_depth, "
                         "sample_rate, bitrate) VALUES ('/m/x', ") +
             c.columns + ")");
        const auto f = formats();
        const auto q = qualities();
        const std::pair<const char*, std::int64_t> families[] = {
            {"flac", f.flac}, {"mp3", f.mp3}, {"alac", f.alac}, {"wav", f.wav},
            {"aiff", f.aiff}, {"aac", f.aac}, {"ogg", f.ogg},   {"other", f.other}};
        const std::pair<const char*, std::int64_t> classes[] = {{"hires", q.hires},
                                                                {"super_quality", q.super_quality},
                                                                {"high_quality", q.high_quality},
                                                                {"other", q.other}};
        // The zeros are checked too, so a song counted in two families fails even when the
        // expected one is right.
        for (const auto& [name, n] : families) {
            EXPECT_EQ(n, std::string(name) == c.family ? 1 : 0) << c.columns << " " << name;
        }
        for (const auto& [name, n] : classes) {
            EXPECT_EQ(n, std::string(name) == c.quality ? 1 : 0) << c.columns << " " << name;
        }
    }
}

TEST_F(Distributions, KeysInOrderAndEmpty) {
    EXPECT_EQ(to_json_text(formats()),
              R"({"flac":0,"mp3":0,"alac":0,"wav":0,"aiff":0,"aac":0,"ogg":0,"other":0})");
    EXPECT_EQ(to_json_text(qualities()),
              R"({"hires":0,"super_quality":0,"high_quality":0,"other":0})");
}

// A read that breaks off midway is an error, not a smaller library.
TEST_F(Distributions, AStepFailureIsAnError) {
    // With 2000 rows the scan is still running when the handler below starts to return 1, on its
    // 21st call, after roughly 21 * 50 = 1050 virtual machine steps.
    for (int i = 0; i < 2000; ++i) add_song("/m/" + std::to_string(i), "format = 'flac'");
    // The handler keeps a pointer to this counter, so it must outlive the registration.
    int calls = 0;
    with([&](sql::Connection& c) {
        sqlite3_progress_handler(
            c.get(), 50, [](void* n) -> int { return ++*static_cast<int*>(n) > 20 ? 1 : 0; },
            &calls);
    });
    EXPECT_THROW(formats(), sql::SqliteError);
    // Without the reset the count would already be past 20, and the second query would stop at its
    // first callback instead of midway.
    calls = 0;
    EXPECT_THROW(qualities(), sql::SqliteError);
    // The handler is removed so that the last two reads can finish. Their full counts show that
    // the interrupted reads left the connection usable.
    with([](sql::Connection& c) { sqlite3_progress_handler(c.get(), 0, nullptr, nullptr); });
    EXPECT_EQ(formats().flac, 2000);
    EXPECT_EQ(qualities().super_quality, 2000);
}

}  // namespace
}  // namespace tavro
