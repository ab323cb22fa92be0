/*
 * Checks a pull-style JSON reader, where the caller asks for each value, element or member in turn
 * and malformed text ends in a JsonRefused exception. Each test builds a reader over a short text,
 * drives it with typed reads or skip_value, and uses expect_end where nothing may follow. Skipping
 * checks form only, while the typed reads set narrower rules of their own, so some texts pass one
 * and fail the other.
 */
#include "base/strict_json_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace tavro {
namespace {

// Skips one value and requires the end: true when the text is one well-formed JSON value.
bool well_formed(const std::string& text) {
    // Only JsonRefused counts as "not well formed"; an unrelated exception escapes and fails the
    // calling test instead of passing as a refusal.
    try {
        StrictJsonReader r(text);
        r.skip_value();
        // skip_value stops after one value, so "{} {}" and "[1]]" are caught only by this call.
        r.expect_end();
        return true;
    } catch (const JsonRefused&) {
        return false;
    }
}

TEST(StrictJsonReader, SkipsExactlyTheWellFormedValues) {
    // Skipping does not judge meaning: a lone surrogate escape and a repeated key "a" both pass
    // here, though read_string refuses the surrogate.
    for (const char* ok : {"0", "-0", "-0.5e-3", "1E+9", "12.25", "true", "false", "null", "\"\"",
                           "\"\\ud800\"", "\"\\/\\b\\f\\n\\r\\t\\\"\\\\\"", " [ ] ", "{}",
                           "{\"a\":[1,{\"b\":null}],\"a\":2}", "[[[]],{}]\r\n\t"}) {
        EXPECT_TRUE(well_formed(ok)) << ok;
    }
    // Near misses, among them a UTF-8 byte order mark before the value, a raw newline inside a
    // string and a second value after the first.
    for (const char* bad : {"",
                            " ",
                            "\xEF\xBB\xBF{}",
                            "01",
                            "1.",
                            ".5",
                            "+1",
                            "-",
                            "1e",
                            "0x1",
                            "tru",
                            "nul",
                            "NaN",
                            "[1,]",
                            "[,1]",
                            "{\"a\":1,}",
                            "{\"a\"}",
                            "{\"a\" 1}",
                            "{1:2}",
                            "[1 2]",
                            "[",
                            "{",
                            "\"abc",
                            "\"\\x\"",
                            "\"\\u12g4\"",
                            "\"a\nb\"",
                            "{} {}",
                            "[] ,",
                            "'a'",
                            "[1]]"}) {
        EXPECT_FALSE(well_formed(bad)) << bad;
    }
}

TEST(StrictJsonReader, NestingDeeperThanAnyStackIsSkipped) {
    // A reader that recursed once per bracket could exhaust the stack at this depth. The second
    // text is one closing bracket short, so the depth must also be counted exactly.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_TRUE(well_formed(deep));
    EXPECT_FALSE(well_formed(std::string(200000, '[') + std::string(199999, ']')));
}

TEST(StrictJsonReader, ABoundedSkipRefusesDeeperNesting) {
    struct Case {
        std::string text;
        // Counts containers open at once: "1" needs 0 and "[]" needs 1. In [[1],{"a":[]}] the
        // outer array, the object and the inner array make 3, so a limit of 3 passes and 2 throws.
        std::size_t max_depth;
        bool too_deep;
    };
    const Case cases[] = {
        {"1", 0, false},
        {"[]", 0, true},
        {"[[1],{\"a\":[]}]", 3, false},
        {"[[1],{\"a\":[]}]", 2, true},
        {"{\"a\":{\"b\":{}}}", 3, false},
        {"{\"a\":{\"b\":{}}}", 2, true},
        {std::string(128, '[') + std::string(128, ']'), 128, false},
        {std::string(129, '[') + std::string(129, ']'), 128, true},
        // Refused at the limit, before the rest is read.
        {std::string(1000000, '['), 128, true},
    };
    for (const auto& c : cases) {
        StrictJsonReader r(c.text);
        if (c.too_deep) {
            // The text of a million brackets is also unclosed, so the exception type matters:
            // JsonTooDeep shows the limit stopped the skip. The message is cut to 40 characters to
            // stay readable.
            EXPECT_THROW(r.skip_value(c.max_depth), JsonTooDeep) << c.text.substr(0, 40);
        } else {
            EXPECT_NO_THROW(r.skip_value(c.max_depth)) << c.text.substr(0, 40);
        }
    }
}

TEST(StrictJsonReader, NumbersComeAsTheirText) {
    StrictJsonReader r(R"([0, -12.5e+3 ,7E1])");
    r.begin_array();
    std::vector<std::string> got;
    while (r.next_element()) got.emplace_back(r.read_number_text());
    // The spelling is kept, with sign, exponent and case as written, and the space before the
    // comma is left out.
    EXPECT_EQ(got, (std::vector<std::string>{"0", "-12.5e+3", "7E1"}));
    for (const char* bad : {"\"1\"", "01", "1.", "-"}) {
        StrictJsonReader s(bad);
        // Both calls sit in one block because the refusal may come from either: a reader could
        // take "0" from "01" and leave the "1" for expect_end to find.
        EXPECT_THROW(
            {
                s.read_number_text();
                s.expect_end();
            },
            JsonRefused)
            << bad;
    }
}

TEST(StrictJsonReader, IntegersAreExactSigned64BitValues) {
    struct Case {
        const char* text;
        std::int64_t value;
    };
    // The two limits are tried exactly, since the lowest value has a magnitude one greater than
    // the highest; the list below goes one past each.
    for (auto c :
         {Case{"0", 0}, Case{"-5", -5}, Case{" 42 ", 42}, Case{"9223372036854775807", INT64_MAX},
          Case{"-9223372036854775808", INT64_MIN}}) {
        StrictJsonReader r(c.text);
        EXPECT_EQ(r.read_int64(), c.value) << c.text;
        EXPECT_NO_THROW(r.expect_end());
    }
    // Whole numbers written as "1.0" or "1e3" are refused too, as is "-0": the text itself must be
    // a plain integer.
    for (const char* bad :
         {"-0", "1.0", "1e3", "1E3", "-1.5", "9223372036854775808", "-9223372036854775809",
          "99999999999999999999", "01", "\"1\"", "true", "null", "-"}) {
        StrictJsonReader r(bad);
        EXPECT_THROW(r.read_int64(), JsonRefused) << bad;
    }
}

TEST(StrictJsonReader, StringsHaveTheirEscapesUndone) {
    StrictJsonReader r(R"(["a\"\\\/\b\f\n\r\t", "\u00e9\u4E2D", "\ud83d\ude00", "中文"])");
    r.begin_array();
    std::vector<std::string> got;
    while (r.next_element()) got.push_back(r.read_string());
    EXPECT_EQ(got, (std::vector<std::string>{"a\"\\/\b\f\n\r\t", "é中", "😀", "中文"}));
    for (const char* bad : {R"("\ud800")", R"("\udc00")", R"("\ud800\u0041")", R"("\q")",
                            "\"tab\there\"", R"(1)", R"(null)"}) {
        StrictJsonReader s(bad);
        EXPECT_THROW(s.read_string(), JsonRefused) << bad;
    }
}

TEST(StrictJsonReader, MembersAndElementsComeInTurn) {
    StrictJsonReader r(R"( { "k" : [ true , false ] , "n" : null , "s\u0074" : {} } )");
    r.begin_object();
    std::string key;
    ASSERT_TRUE(r.next_member(key));
    EXPECT_EQ(key, "k");
    r.begin_array();
    ASSERT_TRUE(r.next_element());
    EXPECT_TRUE(r.read_bool());
    ASSERT_TRUE(r.next_element());
    EXPECT_FALSE(r.read_bool());
    // The false result also takes the closing bracket, so next_member can follow directly.
    EXPECT_FALSE(r.next_element());
    ASSERT_TRUE(r.next_member(key));
    EXPECT_EQ(key, "n");
    // peek names the kind without consuming the value; read_null is still needed to move past it.
    EXPECT_EQ(r.peek(), StrictJsonReader::Kind::Null);
    r.read_null();
    ASSERT_TRUE(r.next_member(key));
    EXPECT_EQ(key, "st");
    r.skip_value();
    EXPECT_FALSE(r.next_member(key));
    EXPECT_NO_THROW(r.expect_end());
    EXPECT_EQ(r.peek(), StrictJsonReader::Kind::End);
}

}  // namespace
}  // namespace tavro
