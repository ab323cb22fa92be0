/*
 * Checks which addresses may be opened and that they reach the launcher unchanged; a recording
 * launcher keeps programs from starting.
 */
#include "platform/launcher.h"

#include <gtest/gtest.h>

#include "base/errors.h"

namespace tavro {
namespace {

TEST(Opener, ScopeAllowsWebMailAndPhoneOnly) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"http://a", true},    {"https://a/b?c", true}, {"mailto:x@y", true},
        {"tel:+1", true},      {"file:///etc", false},  {"javascript:x", false},
        {"HTTPS://a", false},  {"ftp://a", false},      {"", false},
        {" https://a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(opener_url_allowed(c.url), c.allowed) << c.url;
}

TEST(Opener, OpensWithXdgOpenAsOneArgument) {
    RecordingLauncher l;
    open_url(l, "https://example.org/?q=a;b c");
    // The refusal must come before the launch, since the list below holds the first call alone.
    EXPECT_THROW(open_url(l, "file:///x"), CommandError);
    EXPECT_EQ(
        l.calls(),
        (std::vector<std::vector<std::string>>{{"xdg-open", "https://example.org/?q=a;b c"}}));
}

TEST(Launcher, MissingProgramIsAnOsError) {
    SpawnLauncher l;
    EXPECT_THROW(l.spawn({"/nonexistent/program"}), std::runtime_error);
}

}  // namespace
}  // namespace tavro
