/*
 * Drives ScanReporter through a sink that parses and stores each event, then compares the stored
 * events with expected ones. One test replaces the clock to check which parsed files produce an
 * event. The other calls the reporting methods in turn and checks event names, key order and the
 * folder fields shared by progress and batch events.
 */
#include "music/scanner/progress.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tavro {
namespace {

// Keeps events in arrival order. It parses into ordered_json because plain nlohmann::json sorts
// its keys, which would hide the order in which the reporter wrote them.
struct Captured {
    std::vector<std::pair<std::string, nlohmann::ordered_json>> events;
    // The returned function holds this, so the Captured object must stay in place and outlive the
    // reporter that uses it.
    ScanEventSink sink() {
        return [this](std::string_view e, std::string p) {
            events.emplace_back(std::string(e), nlohmann::ordered_json::parse(p));
        };
    }
    std::vector<std::uint64_t> currents() const {
        std::vector<std::uint64_t> out;
        for (auto& [e, p] : events) out.push_back(p["current"].get<std::uint64_t>());
        return out;
    }
};

TEST(ScanReporter, ThrottleSendsFirstEvery25thLastAndAfter200ms) {
    struct Case {
        std::uint64_t jobs;
        std::uint64_t step_ms;  // clock advance per parsed file
        std::vector<std::uint64_t> expected;
    };
    std::vector<std::uint64_t> every(7);
    for (std::uint64_t i = 0; i < 7; ++i) every[i] = i + 1;
    // With 100 ms per file, file 1 is sent, file 2 comes only 100 ms later and is held back, and
    // file 3 reaches exactly 200 ms and is sent, giving 1, 3, 5, 7. With a still clock only the
    // first, the multiples of 25 and the last remain. A single job is first and last at once but
    // is sent once.
    const Case cases[] = {
        {60, 0, {1, 25, 50, 60}},
        {7, 250, every},
        {7, 100, {1, 3, 5, 7}},
        {1, 0, {1}},
    };
    for (const auto& c : cases) {
        Captured cap;
        std::uint64_t now = 1'000'000;
        // The clock lambda refers to now, so adding step_ms below moves the reporter's time
        // without any real waiting.
        ScanReporter r(cap.sink(), "/m", 1, 1, [&] { return now; });
        r.report_parsing_started(c.jobs);
        // Drops what report_parsing_started sent, leaving only the events of the parsed files to
        // compare.
        cap.events.clear();
        for (std::uint64_t i = 0; i < c.jobs; ++i) {
            now += c.step_ms;
            r.report_parsed_one(c.jobs);
        }
        EXPECT_EQ(cap.currents(), c.expected) << "jobs " << c.jobs << " step " << c.step_ms;
    }
}

TEST(ScanReporter, PayloadsCarryKeysInOrderAndFolderPosition) {
    Captured cap;
    ScanReporter r(cap.sink(), "/music", 2, 5);
    r.report_parsing_started(0);
    r.report_writing(3, 9);
    r.report_complete(4);
    r.report_scan_error("bad");
    SongRecord s;
    s.path = "/music/a.mp3";
    r.emit_scan_batch({s}, {"/music/b.mp3"});
    r.emit_scan_batch({}, {});
    // Six calls give five events, because a batch with neither songs nor deleted paths is not
    // sent.
    ASSERT_EQ(cap.events.size(), 5u);

    auto keys = [](const nlohmann::ordered_json& j) {
        std::vector<std::string> k;
        for (auto& [key, v] : j.items()) k.push_back(key);
        return k;
    };
    const std::vector<std::string> progress_keys{"phase",       "current",      "total",
                                                 "folder_path", "folder_index", "folder_total",
                                                 "message",     "done",         "failed"};
    struct Expect {
        const char* phase;
        int current, total;
        const char* message;
        bool done, failed;
    };
    // Completion puts its one count in both current and total, here 4 and 4. An error counts as
    // done as well as failed, so done alone does not mean success.
    const Expect expected[] = {
        {"parsing", 0, 0, "正在解析 0 首歌曲", false, false},
        {"writing", 3, 9, "正在写入数据库 3/9", false, false},
        {"complete", 4, 4, "已完成扫描，共 4 首歌曲", true, false},
        {"error", 0, 0, "bad", true, true},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& [name, p] = cap.events[i];
        EXPECT_EQ(name, "library-scan-progress");
        EXPECT_EQ(keys(p), progress_keys);
        EXPECT_EQ(p["phase"], expected[i].phase);
        EXPECT_EQ(p["current"], expected[i].current);
        EXPECT_EQ(p["total"], expected[i].total);
        EXPECT_EQ(p["message"], expected[i].message);
        EXPECT_EQ(p["done"], expected[i].done);
        EXPECT_EQ(p["failed"], expected[i].failed);
        EXPECT_EQ(p["folder_path"], "/music");
        EXPECT_EQ(p["folder_index"], 2);
        EXPECT_EQ(p["folder_total"], 5);
    }
    const auto& [batch_name, batch] = cap.events[4];
    EXPECT_EQ(batch_name, "library-scan-batch");
    EXPECT_EQ(keys(batch), (std::vector<std::string>{"songs", "deleted_paths", "folder_path",
                                                     "folder_index", "folder_total"}));
    EXPECT_EQ(batch["songs"][0]["path"], "/music/a.mp3");
    // The record was never given an id, and the key is still written, as null, rather than left
    // out.
    EXPECT_TRUE(batch["songs"][0]["id"].is_null());
    EXPECT_EQ(batch["deleted_paths"][0], "/music/b.mp3");
    EXPECT_EQ(batch["folder_index"], 2);
    EXPECT_EQ(batch["folder_total"], 5);
}

}  // namespace
}  // namespace tavro
