#include "base/json_writer.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavro {
namespace {

TEST(JsonWriter, WritesRecordsInOrderWithNullsAndShortestFloats) {
    JsonWriter w;
    w.begin_object()
        .field("b", 1)
        .field("a", std::optional<std::string>())
        .field("f", std::vector<float>{0.1f, std::nanf(""), 1.0f,
                                       std::numeric_limits<float>::infinity()})
        .field("d", 5.0)
        .end_object();
    EXPECT_EQ(w.str(), R"({"b":1,"a":null,"f":[0.1,null,1,null],"d":5})");
}

TEST(JsonWriter, EscapesAndReplacesInvalidUtf8) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\n\t\x01", R"("\n\t\u0001")"},
        {"é中", "\"é中\""},
        {"x\xff"
         "y",
         "\"x\xEF\xBF\xBDy\""},
        {"\xed\xa0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a lone surrogate
        {"\xc3", "\"\xEF\xBF\xBD\""},                                  // truncated sequence
    };
    for (const auto& c : cases) {
        std::string out;
        JsonWriter::append_string(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

struct Item {
    int n;
    std::string text;
    void write_json(JsonWriter& w) const {
        w.begin_object().field("n", n).field("text", text).end_object();
    }
};

TEST(JsonWriter, SpillingWriterHandsOnTheSameTextInPieces) {
    std::vector<Item> items;
    for (int i = 0; i < 300; ++i)
        items.push_back({i, std::string(static_cast<size_t>(i % 17), 'x')});
    const std::string whole = to_json_text(items);
    for (std::size_t piece : {1u, 7u, 100u, 4096u, 1u << 20}) {
        std::string joined;
        std::size_t calls = 0;
        JsonWriter w(piece, [&](std::string_view p) {
            joined += p;
            ++calls;
            return true;
        });
        w.value(items);
        EXPECT_TRUE(w.finish());
        EXPECT_EQ(joined, whole) << piece;
        // Pieces end only where a record, a list or a text ends, so a small size gives one per
        // record and one per text in it.
        if (piece == 1) {
            EXPECT_EQ(calls, 2 * items.size() + 1);
        }
        if (piece == 1u << 20) {
            EXPECT_EQ(calls, 1u);
        }
    }
}

// A text of many pieces goes out as it is escaped, cut where no character, escape or
// replaced byte is split: sequences and stray continuation bytes fall on every kind of cut.
TEST(JsonWriter, SpillingWriterCutsLongTextsWhereTheWholeTextWouldStepToo) {
    const std::string unit = "ab\xC3\xA9\"\x80\x80\x80\x80\xF0\x9F\x98\x80\n\xE4\xB8\xAD\xC3";
    for (std::size_t length : {std::size_t{70000}, std::size_t{300001}}) {
        std::string text;
        while (text.size() < length) text += unit;
        text.resize(length);
        for (std::size_t piece : {1u, 1000u, 65537u, 1u << 20}) {
            std::string joined;
            JsonWriter w(piece, [&](std::string_view p) {
                joined += p;
                return true;
            });
            w.begin_array().value(text).value(text.substr(1)).end_array();
            EXPECT_TRUE(w.finish());
            JsonWriter expected;
            expected.begin_array().value(text).value(text.substr(1)).end_array();
            // Not EXPECT_EQ: a failure would print a diff of two long texts.
            EXPECT_TRUE(joined == expected.str()) << length << " " << piece;
        }
    }
}

TEST(JsonWriter, SpillingWriterStopsWhenAPieceCannotGo) {
    std::vector<Item> items(1000, Item{1, "abc"});
    std::size_t calls = 0;
    JsonWriter w(64, [&](std::string_view) { return ++calls < 3; });
    w.value(items);
    EXPECT_TRUE(w.failed());
    EXPECT_FALSE(w.finish());
    EXPECT_EQ(calls, 3u);  // the list is left after the refused piece
}

}  // namespace
}  // namespace tavro
