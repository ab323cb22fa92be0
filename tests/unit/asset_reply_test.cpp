// Byte ranges of a local file as the asset route serves them: what is asked, against the
// file's size, gives the ranges to send or a refusal.
#include <gtest/gtest.h>

#include "host/asset_reply.h"

namespace tavro {
namespace {

// A request is a list of first and last bytes, both inclusive. A last byte of -1 means to the end,
// and a first byte of -1 makes the second number a count from the end: {-1, 100} of 5000 bytes is
// 4900 to 4999.
TEST(AssetRanges, ResolveAgainstTheFileSizeOrRefuse) {
    using R = std::vector<ByteRange>;
    // No value in expect stands for a refusal. One bad range refuses the whole list, as with {0,
    // 1} beside {6000, -1}. Eight ranges pass and nine do not. Overlap is judged between resolved
    // ranges and not just neighbours: {200, 300} and {300, 400} share byte 300 with another range
    // between them.
    const struct {
        const char* what;
        httplib::Ranges asked;
        std::uint64_t size;
        std::optional<R> expect;
    } cases[] = {
        {"a range inside", {{0, 1023}}, 5000, R{{0, 1023}}},
        {"a last byte past the end is the end", {{4000, 9999}}, 5000, R{{4000, 4999}}},
        {"from a byte to the end", {{10, -1}}, 5000, R{{10, 4999}}},
        {"the last bytes", {{-1, 100}}, 5000, R{{4900, 4999}}},
        {"more last bytes than the file holds", {{-1, 9000}}, 5000, R{{0, 4999}}},
        {"ranges in the order asked", {{100, 199}, {0, 9}}, 5000, R{{100, 199}, {0, 9}}},
        {"side by side is not overlapping", {{0, 9}, {10, 19}}, 5000, R{{0, 9}, {10, 19}}},
        {"the most ranges",
         {{0, 0}, {2, 2}, {4, 4}, {6, 6}, {8, 8}, {10, 10}, {12, 12}, {14, 14}},
         5000,
         R{{0, 0}, {2, 2}, {4, 4}, {6, 6}, {8, 8}, {10, 10}, {12, 12}, {14, 14}}},
        {"one range too many",
         {{0, 0}, {2, 2}, {4, 4}, {6, 6}, {8, 8}, {10, 10}, {12, 12}, {14, 14}, {16, 16}},
         5000,
         std::nullopt},
        {"overlapping", {{0, 99}, {50, 149}}, 5000, std::nullopt},
        {"the same range twice", {{0, -1}, {0, -1}}, 5000, std::nullopt},
        {"overlapping out of order", {{200, 300}, {0, 10}, {300, 400}}, 5000, std::nullopt},
        {"a suffix over a range", {{4950, 4960}, {-1, 100}}, 5000, std::nullopt},
        {"a start past the end", {{5000, 5001}}, 5000, std::nullopt},
        {"one of them past the end", {{0, 1}, {6000, -1}}, 5000, std::nullopt},
        {"an end before the start", {{10, 5}}, 5000, std::nullopt},
        {"no last bytes", {{-1, 0}}, 5000, std::nullopt},
        {"any range of an empty file", {{0, -1}}, 0, std::nullopt},
        {"last bytes of an empty file", {{-1, 10}}, 0, std::nullopt},
    };
    // Compares the order too, since ranges are served as asked and not sorted.
    for (const auto& c : cases) {
        EXPECT_EQ(resolve_ranges(c.asked, c.size), c.expect) << c.what;
    }
}

}  // namespace
}  // namespace tavro
