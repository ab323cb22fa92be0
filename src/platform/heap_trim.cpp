#include "platform/heap_trim.h"

#include <malloc.h>
#include <time.h>

#include <system_error>

namespace tavro {

void TrimSchedule::released(std::size_t bytes, Clock::time_point now) {
    bytes_ += bytes;
    last_ = now;
}

std::optional<TrimSchedule::Clock::time_point> TrimSchedule::due() const {
    if (bytes_ == 0 || bytes_ < limits_.worth) return std::nullopt;
    return last_ + limits_.quiet;
}

HeapTrimmer::HeapTrimmer(TrimSchedule::Limits limits, Calm calm,
                         std::function<std::chrono::nanoseconds()> cpu_time,
                         std::function<void()> trim)
    : schedule_(limits),
      calm_(cpu_time ? calm : Calm{}),
      cpu_time_(std::move(cpu_time)),
      trim_(std::move(trim)) {}

HeapTrimmer::~HeapTrimmer() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void HeapTrimmer::released(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    if (stop_) return;
    schedule_.released(bytes, TrimSchedule::Clock::now());
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { loop(); });
        } catch (const std::system_error&) {
            return;  // no thread: the pages stay where they are
        }
    }
    wake_.notify_one();
}

void HeapTrimmer::loop() {
    std::unique_lock lock(mutex_);
    int looks = 0;
    // Trimmed while the process was still busy: once more when it has gone quiet.
    bool again = false;
    while (!stop_) {
        auto due = schedule_.due();
        if (!again && !due) {
            wake_.wait(lock);
            continue;
        }
        if (!again && TrimSchedule::Clock::now() < *due) {
            wake_.wait_until(lock, *due);
            continue;
        }
        // Blocks freed without a word (a scan's, a view's) go before the process is quiet.
        bool quiet = calm_.patience == 0;
        if (!quiet) {
            auto before = cpu_time_();
            if (wake_.wait_for(lock, calm_.span, [this] { return stop_; })) break;
            quiet = cpu_time_() - before <= calm_.busy;
            ++looks;
            if (!quiet && (again || looks < calm_.patience)) continue;
        }
        again = !quiet;
        looks = 0;
        schedule_.trimmed();
        lock.unlock();
        trim_();
        lock.lock();
    }
}

void tune_heap() {
    // Fixed, this also keeps glibc from raising the limit to the size of the largest block
    // freed (up to 32 MiB), after which replies of megabytes stayed in the arenas. Lower, the
    // blocks a large reply grows through were mapped anew each time: the song list of 100,000
    // took twice its time.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    // Fixing that limit also leaves the top of each arena handed back as soon as 128 KiB of it
    // are free, and taken again page by page: a rescan of 10,000 songs spent twice its time so.
    // The trims after large releases hand back what stays free.
    mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
}

namespace {

std::chrono::nanoseconds process_cpu_time() {
    timespec t{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return {};
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

}  // namespace

void heap_released(std::size_t bytes) {
    if (bytes < 64 * 1024) return;
    using namespace std::chrono_literals;
    // Lives until the process ends; a trim of a few milliseconds a second after the last large
    // release, once the process has spent at most 5 % of a core over a second (after 30 s
    // also, and then again once quiet). Trimmed as soon as due, the 100,000 songs' start left
    // 36 MiB free in the arenas: what its scan and views freed later, unannounced.
    static HeapTrimmer trimmer({1024 * 1024, 1s}, {1s, 50ms, 30}, process_cpu_time,
                               [] { malloc_trim(0); });
    trimmer.released(bytes);
}

}  // namespace tavro
