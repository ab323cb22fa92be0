#pragma once
// Files with huge pictures or tag items share a budget. Each thread that reads a file's tags
// may read a generous allowance freely; past it, the thread waits until what the threads past
// theirs have read, with its own, fits in the budget (or no other thread is past its
// allowance), and counts against the budget until its file is done. Ordinary files, covers
// included, still parse side by side, a few huge ones too, and the memory of a scan is bounded
// by the budget instead of a huge file per parse worker.
#include <cstdint>

namespace tavro::tags {

inline constexpr std::uint64_t kLargeReadAllowance = 8u << 20;
inline constexpr std::uint64_t kLargeReadBudget = 64u << 20;

// A tag item larger than this is passed over when tags are read (pictures excepted where
// they are asked for): decoding a huge text would widen it to four bytes a character.
inline constexpr std::uint64_t kLargestDecodedItem = 16u << 20;

// The reads of one file on this thread; its share of the budget, if taken, is given back at
// the end.
// Scopes do not nest: an inner one is a part of the outer.
class LargeReadScope {
  public:
    LargeReadScope();
    ~LargeReadScope();
    LargeReadScope(const LargeReadScope&) = delete;
    LargeReadScope& operator=(const LargeReadScope&) = delete;

  private:
    bool outer_;
};

// Counts `bytes` about to be read into memory on this thread; outside a scope it does nothing.
// A thread already counted against the budget never waits, so no two readers wait on each
// other.
void note_tag_read(std::uint64_t bytes);

}  // namespace tavro::tags
