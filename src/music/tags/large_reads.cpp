#include "music/tags/large_reads.h"

#include <malloc.h>

#include <condition_variable>
#include <mutex>

namespace tavro::tags {

namespace {

struct Turn {
    std::mutex mutex;
    std::condition_variable free;
    bool taken = false;
};

Turn& turn() {
    static Turn* t = new Turn;  // never destroyed: parse threads may outlive statics
    return *t;
}

struct ThreadReads {
    bool in_scope = false;
    bool holds_turn = false;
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
    if (reads.holds_turn) {
        Turn& t = turn();
        {
            std::lock_guard lock(t.mutex);
            t.taken = false;
        }
        t.free.notify_one();
    }
    reads = {};
}

void note_tag_read(std::uint64_t bytes) {
    if (!reads.in_scope || reads.holds_turn) return;
    reads.bytes += bytes;
    if (reads.bytes <= kLargeReadAllowance) return;
    Turn& t = turn();
    std::unique_lock lock(t.mutex);
    t.free.wait(lock, [&] { return !t.taken; });
    t.taken = true;
    reads.holds_turn = true;
}

}  // namespace tavro::tags
