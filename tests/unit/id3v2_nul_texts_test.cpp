// ID3v2 tags read from memory. USLT and COMM texts that start with NULs, which TagLib alone
// reads as empty, are read past the NULs from the tag's bytes, in every ID3v2 version,
// encoding and unsynchronised form; frames too large to decode are passed over.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "music/tags/taglib_reader.h"

namespace tavro::taglib {
namespace {

using namespace std::string_literals;

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}
std::string syncsafe(std::uint32_t v) {
    return {static_cast<char>((v >> 21) & 0x7F), static_cast<char>((v >> 14) & 0x7F),
            static_cast<char>((v >> 7) & 0x7F), static_cast<char>(v & 0x7F)};
}

std::string frame22(const std::string& id, const std::string& body) {
    return id + be32(body.size()).substr(1) + body;
}
std::string frame23(const std::string& id, const std::string& body) {
    return id + be32(body.size()) + "\0\0"s + body;
}
std::string frame24(const std::string& id, const std::string& body, char format = 0) {
    return id + syncsafe(body.size()) + "\0"s + format + body;
}
std::string tag(int major, char flags, const std::string& frames) {
    const std::string body = frames + std::string(64, '\0');
    return "ID3"s + static_cast<char>(major) + "\0"s + flags + syncsafe(body.size()) + body;
}

std::vector<std::string> texts_of(const std::string& raw) {
    auto contents = parse_id3v2(raw, false);
    std::vector<std::string> out;
    if (!contents) return out;
    // The NULs stay in front of the text (so that a frame written back keeps them), shown here.
    for (const auto& f : contents->frames) {
        std::string text;
        for (char c : f.text) text += c == '\0' ? std::string("<NUL>") : std::string(1, c);
        out.push_back(f.id + ":" + f.description + ":" + text);
    }
    return out;
}

TEST(Id3v2NulLedTexts, AreReadPastTheNuls) {
    const std::string utf16_desc = "\xFF\xFE\0\0"s;
    struct Case {
        const char* what;
        std::string raw;
        std::vector<std::string> texts;
    } cases[] = {
        {"2.3 Latin-1 lyrics",
         tag(3, 0, frame23("USLT", "\0eng\0\0\0la la"s)),
         {"USLT::<NUL><NUL>la la"}},
        {"2.4 UTF-8 with a description",
         tag(4, 0, frame24("USLT", "\3XXXLyrics\0\0\0\0[00:01.00]x"s)),
         {"USLT:Lyrics:<NUL><NUL><NUL>[00:01.00]x"}},
        {"2.3 UTF-16, NULs after the mark",
         tag(3, 0, frame23("USLT", "\1eng"s + utf16_desc + "\xFF\xFE\0\0\0\0h\0i\0"s)),
         {"USLT::<NUL><NUL>hi"}},
        {"2.3 UTF-16, NULs before the mark",
         tag(3, 0, frame23("COMM", "\1eng"s + utf16_desc + "\0\0\xFF\xFEh\0i\0"s)),
         {"COMM::<NUL>hi"}},
        {"2.4 UTF-16BE",
         tag(4, 0, frame24("USLT", "\2eng\0\0\0\0\0\0\0h\0i"s)),
         {"USLT::<NUL><NUL>hi"}},
        {"2.4 frame unsynchronised with a data length",
         tag(4, 0, frame24("USLT", syncsafe(8) + "\0eng\0\0\xFF\0A"s, 0x03)),
         {"USLT::<NUL>\xC3\xBF"
          "A"}},
        // The frame's size counts the bytes before the tag was unsynchronised.
        {"2.3 tag unsynchronised",
         tag(3, '\x80', "USLT"s + be32(8) + "\0\0\0eng\0\0\xFF\0A"s),
         {"USLT::<NUL>\xC3\xBF"
          "A"}},
        {"2.2", tag(2, 0, frame22("ULT", "\0eng\0\0\0old words"s)), {"USLT::<NUL><NUL>old words"}},
        {"two comments, each its own",
         tag(3, 0,
             frame23("COMM", "\0engone\0\0first"s) + frame23("COMM", "\0engtwo\0\0\0second"s) +
                 frame23("TIT2", "\0Title"s)),
         {"COMM:one:<NUL>first", "COMM:two:<NUL><NUL>second", "TIT2::Title"}},
        {"a text without NULs is TagLib's",
         tag(3, 0, frame23("USLT", "\0eng\0plain"s)),
         {"USLT::plain"}},
        {"only NULs stay empty", tag(3, 0, frame23("USLT", "\0eng\0\0\0\0"s)), {"USLT::"}},
    };
    for (const auto& c : cases) EXPECT_EQ(texts_of(c.raw), c.texts) << c.what;
}

// A frame beyond 16 MiB stays undecoded and the frames after it are still read; a picture
// that large is kept when pictures are asked for.
TEST(Id3v2HugeFrames, StayUndecodedAndTheRestIsRead) {
    const std::string huge(17u << 20, 'a');
    struct Case {
        const char* what;
        std::string frame;
        bool pictures;
        bool picture_kept;
    };
    const Case cases[] = {
        {"lyrics", frame24("USLT", "\3eng\0"s + huge), false, false},
        {"a text frame", frame24("TXXX", "\3NOTE\0"s + huge), true, false},
        {"a picture, not asked for", frame24("APIC", "\0image/jpeg\0\3\0"s + huge), false, false},
        {"a picture, asked for", frame24("APIC", "\0image/jpeg\0\3\0"s + huge), true, true},
    };
    for (const auto& k : cases) {
        auto c = parse_id3v2(tag(4, 0, k.frame + frame24("TIT2", "\3Title"s)), k.pictures);
        ASSERT_TRUE(c) << k.what;
        ASSERT_EQ(c->frames.size(), 2u) << k.what;
        EXPECT_EQ(c->frames[0].text, "") << k.what;
        EXPECT_EQ(c->frames[0].picture.has_value(), k.picture_kept) << k.what;
        if (k.picture_kept) {
            EXPECT_EQ(c->frames[0].picture->data.size(), huge.size()) << k.what;
        }
        EXPECT_EQ(c->frames[1].id, "TIT2") << k.what;
        EXPECT_EQ(c->frames[1].text, "Title") << k.what;
    }
}

}  // namespace
}  // namespace tavro::taglib
