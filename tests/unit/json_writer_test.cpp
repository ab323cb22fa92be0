#include "base/json_writer.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tavro {
namespace {

TEST(JsonWriter, WritesRecordsInOrderWithNullsAndShortestFloats) {
    JsonWriter w;
    w.begin_object()
        .field("b", 1)
        .field("a", std::optional<std::string>())
        .field("f", std::vector<float>{0.1f, std::nanf(""), 1.0f,
                                       std::numeric_limits<float>::infinity()})
        .field("d", 5.0)
        .end_object();
    EXPECT_EQ(w.str(), R"({"b":1,"a":null,"f":[0.1,null,1,null],"d":5})");
}

TEST(JsonWriter, EscapesAndReplacesInvalidUtf8) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\n\t\x01", R"("\n\t\u0001")"},
        {"é中", "\"é中\""},
        {"x\xff"
         "y",
         "\"x\xEF\xBF\xBDy\""},
        {"\xed\xa0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a lone surrogate
        {"\xc3", "\"\xEF\xBF\xBD\""},                                  // truncated sequence
    };
    for (const auto& c : cases) {
        std::string out;
        JsonWriter::append_string(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

}  // namespace
}  // namespace tavro
