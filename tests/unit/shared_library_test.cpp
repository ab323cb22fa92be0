/*
 * Exercises run-time loading of shared libraries, using the C maths library as one that is present
 * and invented names as ones that are not. The tests go from single symbol lookups to whole
 * function tables, which Opened creates on demand and keeps. Failures show up as null pointers
 * with a readable error text, not as exceptions.
 */
#include "support/dl/shared_library.h"

#include <cmath>

#include <gtest/gtest.h>

namespace tavro::dl {
namespace {

TEST(SharedLibrary, FindsTheFunctionsOfALibraryItLoads) {
    SharedLibrary m("libm.so.6");
    auto* cosine = m.symbol<double (*)(double)>("cos");
    // Checked after the lookup because a missing symbol also turns ok() false, not just a failed
    // load.
    ASSERT_TRUE(m.ok()) << m.error();
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
}

TEST(SharedLibrary, SaysWhichLibraryOrSymbolIsMissing) {
    struct Case {
        const char* soname;
        const char* symbol;
        const char* error_part;
    };
    // In the first case the lookup runs on a library that never loaded, and the load error must
    // survive it. The wording after the colon is left unchecked.
    const Case cases[] = {
        {"libtavro-no-such-library.so.0", "cos", "cannot load libtavro-no-such-library.so.0: "},
        {"libm.so.6", "tavro_no_such_function", "libm.so.6 lacks tavro_no_such_function"},
    };
    for (const Case& c : cases) {
        SharedLibrary lib(c.soname);
        EXPECT_EQ(lib.symbol<void (*)()>(c.symbol), nullptr) << c.soname;
        EXPECT_FALSE(lib.ok()) << c.soname;
        EXPECT_NE(lib.error().find(c.error_part), std::string::npos) << lib.error();
    }
}

// The base class is constructed before the members, so the library is already open when the cos
// member is looked up.
struct MathTable : OneLibrary {
    MathTable() : OneLibrary("libm.so.6") {}
    TAVRO_DL_SYMBOL(library, cos);
};

struct MissingTable : OneLibrary {
    MissingTable() : OneLibrary("libtavro-no-such-library.so.0") {}
    TAVRO_DL_SYMBOL(library, cos);
};

TEST(SharedLibrary, ATableIsMadeOnceAndOnlyWhenItsLibraryLoaded) {
    const MathTable* math = Opened<MathTable>::get();
    ASSERT_NE(math, nullptr) << Opened<MathTable>::error();
    // Equal pointers show that the second call returns the table made by the first instead of
    // loading the library again.
    EXPECT_EQ(math, Opened<MathTable>::get());
    EXPECT_DOUBLE_EQ(math->cos(0.0), 1.0);
    // A table whose library failed to load is never handed out, so callers need only a null check,
    // and the reason can still be read from error().
    EXPECT_EQ(Opened<MissingTable>::get(), nullptr);
    EXPECT_NE(Opened<MissingTable>::error().find("libtavro-no-such-library.so.0"),
              std::string::npos);
}

}  // namespace
}  // namespace tavro::dl
