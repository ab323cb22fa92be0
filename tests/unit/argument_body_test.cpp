// JSON from outside: bridge bodies, argument bodies and the desktop page's messages.
#include "host/argument_body.h"

#include <gtest/gtest.h>

#include "host/json_document.h"
#include "host/webview_message.h"

namespace tavro {
namespace {

// A depth of 3 gives "[[[]]]".
std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// `{"a":{"a":…{}…}}` with `depth` objects.
std::string nested_objects(std::size_t depth) {
    // Starts at 1 because the innermost "{}" is a level itself: a depth of 2 gives {"a":{}}. The
    // depth must be at least 1, since depth - 1 would wrap around at zero.
    std::string s;
    for (std::size_t i = 1; i < depth; ++i) s += "{\"a\":";
    return s + "{}" + std::string(depth - 1, '}');
}

// The type is compared as well as the text, since a signed and an unsigned number can print alike.
// The long numbers sit on both sides of the 64-bit limits: 18446744073709551615 is the largest
// unsigned value, and one more no longer fits an integer.
TEST(JsonDocument, BuildsWhatNlohmannBuilds) {
    for (const char* text :
         {"0", "-0", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
          "-9223372036854775809", "1e3", "-1.25E-2", "12345678901234567890123", "\"a\\u00e9\\n\"",
          "[true,false,null,[],{}]", R"({"b":{"c":[1,"x"]},"a":-2})", " \r\n\t{ \"k\" : 1 } ",
          "\xEF\xBB\xBF[1]"}) {
        JsonDocument d = read_json_document(text);
        ASSERT_EQ(d.status, JsonTextStatus::Ok) << text;
        EXPECT_EQ(d.value.dump(), Json::parse(text).dump()) << text;
        EXPECT_EQ(d.value.type(), Json::parse(text).type()) << text;
    }
    // Besides broken syntax, this refuses a byte that is not UTF-8, a number too large for a
    // double and a lone surrogate escape.
    for (const char* text : {"", "{", "[1,]", "1 2", "\"\xff\"", "01", "1e999", "\"\\ud800\""}) {
        EXPECT_EQ(read_json_document(text).status, JsonTextStatus::NotJson) << text;
    }
}

TEST(JsonDocument, KeepsARepeatedKeyForTheRecordDecodersToSee) {
    JsonDocument d = read_json_document(R"({"a":1,"b":2,"a":3})");
    ASSERT_EQ(d.status, JsonTextStatus::Ok);
    std::vector<std::string> keys;
    // Walks the members, because a lookup by key would show one "a" and hide the other.
    for (auto it = d.value.begin(); it != d.value.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "a"}));
}

// Every reader of outside JSON stops at the same depth, whatever the text goes on to hold.
TEST(JsonNesting, DeeperThanTheLimitIsRefusedEverywhere) {
    struct Case {
        std::string text;
        JsonTextStatus status;
    };
    // The limit itself is accepted and one level more is refused. The row of a million unclosed
    // brackets is not valid JSON either, yet it must give TooDeep: the reader has to stop on
    // passing the limit, before it learns how the text ends.
    const Case cases[] = {
        {nested_arrays(kMaxJsonDepth), JsonTextStatus::Ok},
        {nested_objects(kMaxJsonDepth), JsonTextStatus::Ok},
        {nested_arrays(kMaxJsonDepth + 1), JsonTextStatus::TooDeep},
        {nested_objects(kMaxJsonDepth + 1), JsonTextStatus::TooDeep},
        {nested_arrays(100000), JsonTextStatus::TooDeep},
        {std::string(1000000, '['), JsonTextStatus::TooDeep},
        {"{\"x\":" + nested_objects(1000000) + "}", JsonTextStatus::TooDeep},
    };
    for (const auto& c : cases) {
        // Some texts run to millions of characters, so a failure shows only the first 30.
        const std::string shown = c.text.substr(0, 30);
        EXPECT_EQ(read_json_document(c.text).status, c.status) << shown;
        EXPECT_EQ(ArgumentBody::read(c.text).first, c.status) << shown;
        // The page's message wraps the value once.
        WebviewMessage invoke =
            read_webview_message(R"({"kind":"invoke","command":"c","args":)" + c.text + "}");
        WebviewMessage host =
            read_webview_message(R"({"kind":"host","operation":"o","body":)" + c.text + "}");
        // At the limit the whole message is one level deeper than the value, and it must still
        // pass. The depth is therefore counted from the value and not from the wrapper around it.
        const std::string refusal = c.status == JsonTextStatus::Ok ? "" : too_deep_text();
        EXPECT_EQ(invoke.refusal, refusal) << shown;
        EXPECT_EQ(host.refusal, refusal) << shown;
    }
    EXPECT_EQ(too_deep_text(), "the JSON nests deeper than 128 levels");
}

TEST(ArgumentBody, FindsEachMemberWhereItLies) {
    auto [status, body] = ArgumentBody::read(
        " { \"a\" : 1 ,\"b\":[2, {\"a\":0}] ,\n\"s\\u0074\": \"x\", \"a\":3, \"\\\"q\":null}");
    ASSERT_EQ(status, JsonTextStatus::Ok);
    ASSERT_TRUE(body.is_object());
    struct Case {
        std::string key;
        std::size_t count;
        std::string first;  // the first value, written
    };
    for (const auto& c : {Case{"a", 2, "1"}, Case{"b", 1, "[2,{\"a\":0}]"}, Case{"st", 1, "\"x\""},
                          Case{"\"q", 1, "null"}, Case{"c", 0, ""}, Case{"A", 0, ""}}) {
        auto found = body.find(c.key);
        EXPECT_EQ(found.count, c.count) << c.key;
        // A position is used only when something was found.
        if (found.count) {
            EXPECT_EQ(body.value_at(found.value_at).dump(), c.first) << c.key;
        }
    }
}

TEST(ArgumentBody, TellsWhatCameInsteadOfAnObject) {
    struct Case {
        std::string text;
        bool json;
        std::string described;
    };
    // Valid JSON that is not an object still reads as Ok, and describe() then says what came.
    // "{}{}" starts with an object, but the text after it makes the whole NotJson.
    for (const auto& c : {Case{"\"raw\"", true, "string \"raw\""}, Case{"[1]", true, "sequence"},
                          Case{"5", true, "integer `5`"}, Case{"null", true, "null"},
                          Case{"{not json", false, ""}, Case{"{}{}", false, ""}}) {
        auto [status, body] = ArgumentBody::read(c.text);
        EXPECT_EQ(status, c.json ? JsonTextStatus::Ok : JsonTextStatus::NotJson) << c.text;
        EXPECT_EQ(body.is_json(), c.json) << c.text;
        EXPECT_FALSE(body.is_object()) << c.text;
        if (c.json) {
            EXPECT_EQ(body.describe(), c.described) << c.text;
        }
    }
    // A body that was never read acts as an empty object, the same as a message without args
    // below.
    ArgumentBody none;
    EXPECT_TRUE(none.is_object());
    EXPECT_EQ(none.find("x").count, 0u);
}

TEST(WebviewMessage, ReadsInvocationsAndHostOperations) {
    WebviewMessage m = read_webview_message(
        R"({"kind":"invoke","command":"create_folder","args":{"parentPath":"/a","parentPath":"/b"}})");
    EXPECT_EQ(m.refusal, "");
    EXPECT_EQ(m.kind, "invoke");
    EXPECT_EQ(m.name, "create_folder");
    // Both values survive the trip through the message, so code that reads the arguments can still
    // notice the repeat.
    EXPECT_EQ(m.args.find("parentPath").count, 2u);

    m = read_webview_message(R"({"kind":"invoke","command":"x"})");
    EXPECT_TRUE(m.args.is_object());
    EXPECT_FALSE(m.record_rows);
    // The compact form is asked for by its name only.
    for (const auto& [answer, rows] : {std::pair{R"("rows")", true}, std::pair{R"("ROWS")", false},
                                       std::pair{"1", false}, std::pair{R"(["rows"])", false}}) {
        // Only the exact JSON string "rows" turns this on; other case, a number or an array
        // holding the word leaves it off.
        m = read_webview_message(std::string(R"({"kind":"invoke","command":"x","answer":)") +
                                 answer + "}");
        EXPECT_EQ(m.record_rows, rows) << answer;
    }
    m = read_webview_message(R"({"kind":"invoke","command":"x","args":"raw"})");
    // Arguments of the wrong kind are kept as they came, so that they can be described.
    EXPECT_FALSE(m.args.is_object());
    EXPECT_EQ(m.args.describe(), "string \"raw\"");

    m = read_webview_message(
        R"({"kind":"host","operation":"event-emit","body":{"event":"e","payload":[1]}})");
    EXPECT_EQ(m.name, "event-emit");
    EXPECT_EQ(m.body.value_at(0).dump(), R"({"event":"e","payload":[1]})");
    m = read_webview_message(R"({"kind":"host","operation":"o","body":[1]})");
    // Unlike args, a host body that is not an object is replaced by an empty one.
    EXPECT_EQ(m.body.value_at(0), Json::object());

    struct Case {
        std::string text, refusal, kind;
    };
    // Only a message that is not an object is refused here. A kind that is not a string reads as
    // empty, and an unknown kind is passed on unchanged.
    for (const auto& c :
         {Case{"", "the message must be an object", ""},
          Case{"[1]", "the message must be an object", ""},
          Case{R"({"kind":5,"command":"x"})", "", ""}, Case{R"({"kind":"other"})", "", "other"}}) {
        m = read_webview_message(c.text);
        EXPECT_EQ(m.refusal, c.refusal) << c.text;
        EXPECT_EQ(m.kind, c.kind) << c.text;
    }
}

}  // namespace
}  // namespace tavro
