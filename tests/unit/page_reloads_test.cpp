/*
 * Checks how long to wait before loading a page again after its process ends. Each test feeds
 * PageReloads a row of end times on a made-up clock, so nothing sleeps.
 */
#include "host/page_reloads.h"

#include <vector>

#include <gtest/gtest.h>

namespace tavro {
namespace {

using std::chrono::milliseconds;

struct Case {
    const char* what;
    // Each end of the page's process, in ms after the start.
    std::vector<long> ends;
    std::vector<long> waits;
};

TEST(PageReloads, WaitsLongerForEachEndSoonAfterALoadAndAtOnceAfterAPageThatLived) {
    // In the long row the end at 100 waits 1000, so the load falls at 1100 and the end at 1200 is
    // again an early one; the wait doubles to 32000 and then stops at 60000 instead of 64000.
    const std::vector<Case> cases = {
        {"one end loads at once", {5000}, {0}},
        {"ends long apart each load at once", {1000, 40000, 80000}, {0, 0, 0}},
        {"an engine that ends as it starts",
         {0, 100, 1200, 3300, 7400, 15500, 31600, 63700, 124000},
         {0, 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}},
        // Timed from the load after the wait, not from the end before it.
        {"a page that lived 30 s after its late load", {0, 100, 1100 + 30000}, {0, 1000, 0}},
        {"a page that lived just under 30 s", {0, 100, 1100 + 29999}, {0, 1000, 2000}},
    };
    for (const Case& c : cases) {
        PageReloads reloads;
        const auto start = PageReloads::Clock::time_point{} + std::chrono::hours(1);
        std::vector<long> waits;
        for (long at : c.ends) waits.push_back(reloads.ended(start + milliseconds(at)).count());
        EXPECT_EQ(waits, c.waits) << c.what;
    }
}

TEST(PageReloads, AnEndlessRowOfEndsNeverWaitsBeyondAMinute) {
    PageReloads reloads;
    auto now = PageReloads::Clock::time_point{} + std::chrono::hours(1);
    for (int i = 0; i < 200; ++i) {
        auto wait = reloads.ended(now);
        ASSERT_GE(wait.count(), 0);
        ASSERT_LE(wait, PageReloads::kLongestWait);
        // Each page ends 10 ms after its load, so the row is never broken by one that lived.
        now += wait + milliseconds(10);
    }
}

}  // namespace
}  // namespace tavro
