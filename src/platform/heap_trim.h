#pragma once
// The heap's free pages handed back to the system. glibc keeps the pages of freed blocks in its
// arenas for later allocations, so after a large reply or a scan the process would hold them
// long after it needs them. Large blocks come from the system and go back to it directly; the
// rest is trimmed once the process has gone quiet after large releases: a trim holds each arena
// while it walks it, and would stall the threads that allocate meanwhile.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace tavro {

// When a trim is due after releases: `quiet` after the last one, once they add up to `worth`
// bytes since the last trim.
class TrimSchedule {
  public:
    using Clock = std::chrono::steady_clock;
    struct Limits {
        std::size_t worth = 0;
        Clock::duration quiet{};
    };

    explicit TrimSchedule(Limits limits) : limits_(limits) {}

    void released(std::size_t bytes, Clock::time_point now);
    std::optional<Clock::time_point> due() const;
    void trimmed() { bytes_ = 0; }

  private:
    Limits limits_;
    std::size_t bytes_ = 0;
    Clock::time_point last_{};
};

// How a trimmer tells that the process has gone quiet: it spent at most `busy` of CPU time over
// one `span`. After `patience` spans it trims all the same, and once more when the process has
// gone quiet; with no patience it trims when due.
struct Calm {
    TrimSchedule::Clock::duration span{};
    std::chrono::nanoseconds busy{};
    int patience = 0;
};

// Runs `trim` on a thread of its own when the schedule says and the process has gone quiet
// (`cpu_time` tells the process's CPU time so far); the thread starts with the first release
// and ends with the trimmer.
class HeapTrimmer {
  public:
    HeapTrimmer(TrimSchedule::Limits limits, std::function<void()> trim)
        : HeapTrimmer(limits, Calm{}, nullptr, std::move(trim)) {}
    HeapTrimmer(TrimSchedule::Limits limits, Calm calm,
                std::function<std::chrono::nanoseconds()> cpu_time, std::function<void()> trim);
    HeapTrimmer(const HeapTrimmer&) = delete;
    HeapTrimmer& operator=(const HeapTrimmer&) = delete;
    ~HeapTrimmer();

    // Safe from any thread.
    void released(std::size_t bytes);

  private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    TrimSchedule schedule_;
    Calm calm_;
    std::function<std::chrono::nanoseconds()> cpu_time_;
    std::function<void()> trim_;
    bool stop_ = false;
    std::thread thread_;
};

// Once, before the process allocates much: blocks of 4 MiB and more are mapped on their own,
// and up to 4 MiB free at the top of an arena is kept for what comes next.
void tune_heap();

// A block of `bytes` was freed (or is about to be): the process's trimmer hears of releases
// of 64 KiB and more.
void heap_released(std::size_t bytes);

}  // namespace tavro
