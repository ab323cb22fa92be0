/*
 * Checks when freed memory is worth returning to the system and that a background thread does it.
 * The schedule is plain arithmetic on the times it is handed, so its tests need no sleeping. The
 * trimmer adds the thread: after enough releases and a quiet delay it may watch CPU time for a
 * calm moment, then calls the supplied trim function.
 */
#include "platform/heap_trim.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tavro {
namespace {

using namespace std::chrono_literals;
using Clock = TrimSchedule::Clock;

// At least 1000 bytes must be released in total, and one second must pass after the last release.
constexpr TrimSchedule::Limits kLimits{1000, 1s};

struct Release {
    std::size_t bytes;
    Clock::duration at;
};

struct ScheduleCase {
    const char* what;
    std::vector<Release> releases;
    std::optional<Clock::duration> due;  // after the start; none when no trim is due
};

TEST(TrimSchedule, IsDueAQuietWhileAfterTheLastReleaseOnceTheyAreWorthIt) {
    // The bytes add up, but the delay counts from the last release alone: 600 at 0 s and 600 at
    // 500 ms make 1200, due at 1500 ms. With 400 and 500 the sum is 900, so nothing is due.
    const std::vector<ScheduleCase> cases = {
        {"nothing released", {}, std::nullopt},
        {"too little to be worth a trim", {{400, 0s}, {500, 2s}}, std::nullopt},
        {"one large release", {{1000, 0s}}, 1s},
        {"small ones that add up", {{600, 0s}, {600, 500ms}}, 1500ms},
        {"a later release pushes it back", {{2000, 0s}, {10, 800ms}}, 1800ms},
        {"releases that go on put it off", {{2000, 0s}, {10, 3s}, {10, 4500ms}}, 5500ms},
    };
    const auto start = Clock::now();
    for (const auto& c : cases) {
        TrimSchedule s(kLimits);
        for (const auto& r : c.releases) s.released(r.bytes, start + r.at);
        auto due = s.due();
        ASSERT_EQ(due.has_value(), c.due.has_value()) << c.what;
        if (due) {
            EXPECT_EQ(*due - start, *c.due) << c.what;
        }
    }
}

TEST(TrimSchedule, StartsAgainAfterATrim) {
    const auto start = Clock::now();
    TrimSchedule s(kLimits);
    s.released(5000, start);
    s.trimmed();
    EXPECT_FALSE(s.due()) << "what was released is trimmed";
    s.released(400, start + 9s);
    EXPECT_FALSE(s.due()) << "what came before the trim counts no more";
    // 400 and 600 reach the limit of 1000 exactly, which is enough; the last came at 10 s, so the
    // trim is due at 11 s.
    s.released(600, start + 10s);
    ASSERT_TRUE(s.due());
    EXPECT_EQ(*s.due() - start, 11s);
}

TEST(HeapTrimmer, TrimsOnItsOwnThreadAfterAReleaseAndStopsWithItsOwner) {
    std::atomic<int> trims{0};
    std::atomic<bool> elsewhere{false};
    const auto caller = std::this_thread::get_id();
    {
        HeapTrimmer trimmer({100, 10ms}, [&] {
            // Set before the counter goes up, so the test thread cannot see a trim without also
            // seeing where it ran.
            elsewhere = std::this_thread::get_id() != caller;
            ++trims;
        });
        trimmer.released(10);
        trimmer.released(500);
        // Polls for at least ten seconds before giving up, which tolerates a slow machine yet ends
        // soon after the trim.
        for (int i = 0; i < 10000 && trims == 0; ++i) std::this_thread::sleep_for(1ms);
        EXPECT_GE(trims, 1);
        EXPECT_TRUE(elsewhere);
    }
    HeapTrimmer never_released({100, 10ms}, [] {});  // no thread to join
}

struct CalmCase {
    const char* what;
    int busy_spans;  // spans over which the process is busy before it goes quiet
    int patience;
    std::vector<int> trims;  // spans looked at before each trim
};

TEST(HeapTrimmer, WaitsForTheProcessToGoQuietAndTrimsAgainWhenItsPatienceRanOut) {
    // With ten busy spans and patience for four, the first trim comes after look 4 although the
    // process is still busy. The second waits for the first quiet span, look 11. Without patience
    // the trim comes before any look.
    const std::vector<CalmCase> cases = {
        {"quiet at once", 0, 5, {1}},
        {"busy for three spans", 3, 5, {4}},
        {"busy beyond its patience", 10, 4, {4, 11}},
        {"no patience", 10, 0, {0}},
    };
    for (const auto& c : cases) {
        std::atomic<int> calls{0};
        std::mutex mutex;
        std::vector<int> trims;
        {
            // Each look reads the CPU time before and after its span; a busy span adds a second.
            auto cpu = [&] {
                // Look k makes calls 2k-2 and 2k-1, which give k-1 and k seconds until busy_spans
                // caps them. With three busy spans, look 4 reads 3 s twice and is the first quiet
                // one.
                int n = calls++;
                return std::chrono::nanoseconds(
                    std::chrono::seconds(std::min((n + 1) / 2, c.busy_spans)));
            };
            HeapTrimmer trimmer({100, 1ms}, {1ms, 50ms, c.patience}, cpu, [&] {
                std::lock_guard lock(mutex);
                // Two clock readings make one look, so half the calls is the number of looks so
                // far.
                trims.push_back(calls / 2);
            });
            trimmer.released(500);
            for (int i = 0; i < 10000; ++i) {
                {
                    std::lock_guard lock(mutex);
                    if (trims.size() >= c.trims.size()) break;
                }
                std::this_thread::sleep_for(1ms);
            }
        }
        // The trimmer has left its scope by now, so the list is read without the lock.
        EXPECT_EQ(trims, c.trims) << c.what;
    }
}

}  // namespace
}  // namespace tavro
