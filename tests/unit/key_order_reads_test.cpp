#include "base/key_order_reads.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace tavro {
namespace {

using Strings = std::vector<std::string>;

TEST(KeyOrderReads, AnswersInListOrderReadingEachKeyOnceInByteOrder) {
    Strings reads;
    auto out =
        read_in_key_order<std::string>(Strings{"b", "a", "c", "a", "b"}, [&](const std::string& k) {
            reads.push_back(k);
            return k + "!";
        });
    EXPECT_EQ(out, (Strings{"b!", "a!", "c!", "a!", "b!"}));
    EXPECT_EQ(reads, (Strings{"a", "b", "c"}));
    EXPECT_TRUE(read_in_key_order<int>(Strings{}, [](const std::string&) { return 1; }).empty());
}

// The error thrown is the one a walk in list order meets first, not the first in key order.
TEST(KeyOrderReads, ThrowsTheErrorOfTheEarliestFailingKeyInTheList) {
    auto read = [](const std::string& k) -> int {
        if (k.starts_with("bad")) throw std::runtime_error(k);
        return 1;
    };
    try {
        read_in_key_order<int>(Strings{"ok", "bad-z", "bad-a", "bad-z"}, read);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "bad-z");
    }
}

}  // namespace
}  // namespace tavro
