#include "music/tags/large_reads.h"

#include <malloc.h>

#include <condition_variable>
#include <mutex>

namespace tavro::tags {

namespace {

struct Budget {
    std::mutex mutex;
    std::condition_variable freed;
    std::uint64_t in_use = 0;  // read by the threads counted against it
    unsigned holders = 0;
};

Budget& budget() {
    static Budget* b = new Budget;  // never destroyed: parse threads may outlive statics
    return *b;
}

struct ThreadReads {
    bool in_scope = false;
    bool counted = false;  // against the budget
    std::uint64_t bytes = 0;
};

thread_local ThreadReads reads;

}  // namespace

LargeReadScope::LargeReadScope() : outer_(!reads.in_scope) {
    if (!outer_) return;
    // Large blocks are mapped and go back to the system when freed. By default the threshold
    // follows the largest block freed, up to 32 MiB, and a huge file's blocks below that stay
    // in its thread's heap after the file is done, once per parse thread.
    static std::once_flag fixed;
    std::call_once(fixed, [] { mallopt(M_MMAP_THRESHOLD, 4 << 20); });
    reads.in_scope = true;
    reads.bytes = 0;
}

LargeReadScope::~LargeReadScope() {
    if (!outer_) return;
    if (reads.counted) {
        Budget& b = budget();
        {
            std::lock_guard lock(b.mutex);
            b.in_use -= reads.bytes;
            --b.holders;
        }
        b.freed.notify_all();
    }
    reads = {};
}

void note_tag_read(std::uint64_t bytes) {
    if (!reads.in_scope) return;
    if (reads.counted) {
        Budget& b = budget();
        std::lock_guard lock(b.mutex);
        b.in_use += bytes;
        reads.bytes += bytes;
        return;
    }
    reads.bytes += bytes;
    if (reads.bytes <= kLargeReadAllowance) return;
    Budget& b = budget();
    std::unique_lock lock(b.mutex);
    b.freed.wait(lock,
                 [&] { return b.holders == 0 || b.in_use + reads.bytes <= kLargeReadBudget; });
    b.in_use += reads.bytes;
    ++b.holders;
    reads.counted = true;
}

}  // namespace tavro::tags
