/*
 * Checks the small rules by which the scanner fills in a song's data, and the JSON form of the
 * record. The rules are called directly with plain values, without audio files. The last test
 * writes a SongRecord as text and parses it again to see which keys are there and in what order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/json_writer.h"
#include "music/scanner/parser.h"
#include "music/scanner/song_record.h"

using namespace tavro;

// Case is ignored and several extensions share a container. An unknown extension stands for
// itself, and an empty one stays empty.
TEST(ParserRules, FormatFromExtension) {
    struct Case {
        const char* ext;
        const char* container;
    } cases[] = {{"wv", "wavpack"}, {"AIF", "aiff"}, {"aiff", "aiff"}, {"m4b", "mp4"},
                 {"mp2", "mpeg"},   {"opus", "ogg"}, {"spx", "ogg"},   {"wave", "wav"},
                 {"xyz", "xyz"},    {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(format_from_extension(c.ext), c.container) << c.ext;
}

// Variants of PCM and ADPCM fold to their family name, and the two families stay apart; other
// names are only lowered.
TEST(ParserRules, CodecFolding) {
    EXPECT_EQ(fold_codec_name("pcm_s16le"), "pcm");
    EXPECT_EQ(fold_codec_name("adpcm_ima_wav"), "adpcm");
    EXPECT_EQ(fold_codec_name("ALAC"), "alac");
    EXPECT_EQ(fold_codec_name("mp3"), "mp3");
}

// The result is in kbit/s, rounded down: 4000000 bytes over 200 s is 32000000 / 200 / 1000 = 160,
// and 100 bytes in 1 s is 0.8, so 0. A zero duration gives 0 instead of dividing, and a result too
// large for 32 bits is held at the maximum.
TEST(ParserRules, BitrateFromSize) {
    EXPECT_EQ(bitrate_from_size(4000000, 200), 160u);
    EXPECT_EQ(bitrate_from_size(1000, 1), 8u);
    EXPECT_EQ(bitrate_from_size(100, 1), 0u);
    EXPECT_EQ(bitrate_from_size(0, 10), 0u);
    EXPECT_EQ(bitrate_from_size(1000, 0), 0u);
    EXPECT_EQ(bitrate_from_size(UINT64_MAX, 1), UINT32_MAX);
}

// The candidate, trimmed, is used only when the current value is blank or equals the placeholder
// passed last. No value means there is nothing to replace: the current value is real, or the
// candidate is blank.
TEST(ParserRules, PickTagValue) {
    const std::optional<std::string> cand = "  Someone  ";
    EXPECT_EQ(pick_tag_value("", cand, "未知歌手"), "Someone");
    EXPECT_EQ(pick_tag_value("  ", cand, "未知歌手"), "Someone");
    EXPECT_EQ(pick_tag_value("未知歌手", cand, "未知歌手"), "Someone");
    EXPECT_EQ(pick_tag_value("Other", cand, "未知歌手"), std::nullopt);
    EXPECT_EQ(pick_tag_value("", std::optional<std::string>("  "), "未知歌手"), std::nullopt);
}

TEST(SongRecordJson, TwentyFiveKeysInOrder) {
    SongRecord r;
    r.bit_depth = 24;
    r.artist_names = {"A", "B"};
    const std::string json = to_json_text(r);
    // The ordered type keeps the keys as they stand in the text; plain nlohmann::json would sort
    // them and hide a wrong order.
    auto parsed = nlohmann::ordered_json::parse(json);
    std::vector<std::string> keys;
    for (auto& [k, v] : parsed.items()) keys.push_back(k);
    const std::vector<std::string> expected = {"id",
                                               "name",
                                               "title",
                                               "path",
                                               "artist",
                                               "artist_names",
                                               "effective_artist_names",
                                               "album",
                                               "album_artist",
                                               "album_key",
                                               "is_various_artists_album",
                                               "collapse_artist_credits",
                                               "duration",
                                               "cover_thumb_path",
                                               "bitrate",
                                               "sample_rate",
                                               "bit_depth",
                                               "format",
                                               "container",
                                               "codec",
                                               "file_size",
                                               "track_number",
                                               "disc_number",
                                               "added_at",
                                               "file_modified_at"};
    EXPECT_EQ(keys, expected);
    // A field with no value is written as null, so its key is still present.
    EXPECT_TRUE(parsed["id"].is_null());
    EXPECT_EQ(parsed["bit_depth"], 24);
    EXPECT_EQ(parsed["artist_names"], nlohmann::ordered_json::array({"A", "B"}));
}
