// The budget of huge tag reads: files past their allowance whose reads fit in the budget
// together are read side by side (if the second waited for the first, which waits for the
// second, neither would end), and one file larger than the whole budget still gets its turn.
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "music/tags/large_reads.h"

namespace tavro::tags {
namespace {

TEST(LargeReads, HugeFilesWithinTheBudgetAreReadTogether) {
    static_assert(2 * (kLargeReadAllowance + 1) <= kLargeReadBudget);
    std::latch both_past(2);
    auto reader = [&] {
        LargeReadScope scope;
        note_tag_read(kLargeReadAllowance + 1);
        both_past.arrive_and_wait();
    };
    std::thread a(reader), b(reader);
    a.join();
    b.join();

    LargeReadScope scope;
    note_tag_read(kLargeReadBudget * 2);
    note_tag_read(1);
}

}  // namespace
}  // namespace tavro::tags
