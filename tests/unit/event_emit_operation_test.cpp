// A page's events: the payload's text goes on as it came; what is not one JSON value is refused.
#include "host/event_emit_operation.h"

#include <gtest/gtest.h>

#include "fake_host.h"
#include "host/event_hub.h"
#include "host/json_document.h"

namespace tavro {
namespace {

// The labels a caller may have in these tests; "intruder" in the refusal test is not among them
// and is turned away for that.
AppConfig two_windows() {
    AppConfig c;
    c.window_labels = {"main", "mini-player"};
    return c;
}

// Sends request bodies to the operation and reads from the fake host what came out. The tests use
// the app declared here, with its two labels, and not the one inside FakeHost, which has a default
// configuration.
class EventEmit : public ::testing::Test {
  protected:
    EventEmit() : app(two_windows(), {"/usr/bin/tavro-player"}) {
        // FakeHost connects itself only to its own app, so this app needs the link as well for its
        // events to be recorded.
        app.set_backend(&host);
        add_event_emit_operation(ops);
    }
    // As both hosts call it: the body read, then the operation.
    Reply call(std::string body, const std::string& caller = "main") {
        HostBody read = read_host_body(std::move(body));
        // A body refused while it is read does not get to the operation. Both kinds of refusal
        // come back as an error reply, so the tests can compare them alike.
        if (!read.refusal.empty()) return Reply::error(read.refusal);
        return (*ops.find("event-emit"))(app, read.body, caller);
    }

    // Declared before app, which is given a pointer to it, so it is destroyed after app.
    FakeHost host;
    App app;
    HostOperations ops;
};

// Parsing the payload and writing it out again could alter it: 2.50 may lose its zero, 1e400 does
// not fit a double, and the spacing would go. An absent payload becomes the text null, and an
// empty target counts as no target.
TEST_F(EventEmit, PayloadTextIsKeptByteForByte) {
    struct Case {
        std::string body;
        std::optional<std::string> target;
        std::string payload;
    };
    // One number of 100000 digits, far beyond the built-in number types, has to pass as text.
    const std::string big = "[" + std::string(100000, '1') + "]";
    for (const auto& c : {
             Case{R"({"event":"e","payload":{"b" : [1, 2.50, "\u00e9", -0, 1e400] }})",
                  std::nullopt, R"({"b" : [1, 2.50, "\u00e9", -0, 1e400] })"},
             Case{"{\"payload\":[1,\n\t2]  ,\"event\":\"e\",\"target\":\"mini-player\"}",
                  "mini-player", "[1,\n\t2]"},
             Case{R"({"event":"e","payload":"a\"b\\ \ud83c\udfb5 é"})", std::nullopt,
                  R"("a\"b\\ \ud83c\udfb5 é")"},
             Case{R"({"event":"e","target":""})", std::nullopt, "null"},
             Case{R"({"event":"e","payload":null})", std::nullopt, "null"},
             // Well-formed, as a page's JSON.stringify writes a lone surrogate.
             Case{R"({"event":"e","payload":"\ud800"})", std::nullopt, R"("\ud800")"},
             Case{R"({"event":"e","payload":)" + big + "}", std::nullopt, big},
         }) {
        Reply r = call(c.body);
        EXPECT_TRUE(r.ok) << c.body << " " << r.json;
        auto events = host.events();
        ASSERT_EQ(events.size(), 1u) << c.body;
        EXPECT_EQ(events[0].event, "e");
        EXPECT_EQ(events[0].target, c.target) << c.body;
        EXPECT_EQ(events[0].payload, c.payload);
        // Lets the next case again expect exactly one event.
        host.clear();
    }
}

TEST_F(EventEmit, RefusesWhatIsNotOneEventWithOneJsonValue) {
    struct Case {
        std::string body, caller, error;
    };
    // The body's own object adds one level: 127 arrays make 128 levels and pass, 128 arrays make
    // 129 and are refused.
    const std::string deepest = std::string(127, '[') + std::string(127, ']');
    const std::string too_deep = std::string(128, '[') + std::string(128, ']');
    for (const auto& c : {
             Case{R"({"event":"e"})", "intruder",
                  "window label `intruder` is not part of the configuration"},
             Case{R"({"event":""})", "main", "event must be a non-empty string"},
             Case{R"({"payload":1})", "main", "event must be a non-empty string"},
             Case{R"({"event":5})", "main", "event must be a non-empty string"},
             Case{R"({"event":"e","target":["main"]})", "main", "target must be a window label"},
             Case{R"({"event":"e","payload":[1,]})", "main", "the body must be a JSON object"},
             Case{R"({"event":"e","payload":[1] x})", "main", "the body must be a JSON object"},
             Case{R"({"event":"e","payload":NaN})", "main", "the body must be a JSON object"},
             Case{"{\"event\":\"e\",\"payload\":\"\xff\xfe\"}", "main",
                  "the body must be a JSON object"},
             Case{"{\"event\":\"e\",\"payload\":\"\xed\xa0\x80\"}", "main",
                  "the body must be a JSON object"},
             Case{"{\"event\":\"e\",\"payload\":\"a\nb\"}", "main",
                  "the body must be a JSON object"},
             Case{R"({"event":"e","payload":)" + too_deep + "}", "main", too_deep_text()},
         }) {
        Reply r = call(c.body, c.caller);
        EXPECT_FALSE(r.ok) << c.body;
        EXPECT_EQ(r.json, Reply::error(c.error).json) << c.body;
    }
    // No refused case may have reached the host. This also makes the event sent next the one at
    // index 0.
    EXPECT_TRUE(host.events().empty());
    EXPECT_TRUE(call(R"({"event":"e","payload":)" + deepest + "}").ok);
    EXPECT_EQ(host.events().at(0).payload, deepest);
}

TEST(EventStreams, OneTextForEveryStreamOnOneDataLine) {
    EventHub hub;
    auto main1 = hub.open("main", 4), main2 = hub.open("main", 4), mini = hub.open("mini", 4);
    // A raw line break would end the data line of an event stream, so each break character becomes
    // one space: \r\n gives two, \n gives one. Between JSON tokens this does not change the value.
    hub.emit(std::nullopt, "e", "{\"a\":\r\n[1,\n2]}");
    hub.emit(std::string("mini"), "m", "\"x\"");
    auto a = EventHub::wait(*main1, std::chrono::milliseconds(0));
    auto b = EventHub::wait(*main2, std::chrono::milliseconds(0));
    auto c = EventHub::wait(*mini, std::chrono::milliseconds(0));
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(*a[0], R"({"event":"e","payload":{"a":  [1, 2]}})");
    // Compares the pointers, not the texts: the streams share one string instead of holding
    // copies.
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[0], c[0]);
    EXPECT_EQ(*c[1], R"({"event":"m","payload":"x"})");
}

}  // namespace
}  // namespace tavro
