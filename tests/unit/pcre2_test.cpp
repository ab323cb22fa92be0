/*
 * Checks the regex wrapper on searching, collecting matches, whole-text matching and splitting.
 * Expected values are literal, so group numbers and offsets follow directly from the pattern and
 * text in each test, with group 0 as the whole match.
 */
#include "support/pcre2/pcre2.h"

#include <gtest/gtest.h>

namespace tavro::pcre {
namespace {

TEST(Pcre2, SearchesWithCaptures) {
    const Regex re("(?i)\\bbegin=\"([^\"]+)\"(x)?");
    const auto m = re.search("<p  BEGIN=\"1.5s\" end=\"2s\">");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->group(0), "BEGIN=\"1.5s\"");
    EXPECT_EQ(m->group(1), "1.5s");
    // Group 2 is optional and took no part in the match, so has() is false while group() still
    // returns an empty string.
    EXPECT_FALSE(m->has(2));
    EXPECT_EQ(m->group(2), "");
    // Offsets count from the start of the text: four characters precede BEGIN, and BEGIN=" takes
    // seven more, so the value starts at 11.
    EXPECT_EQ(m->start(1), 11u);
    EXPECT_FALSE(re.search("rebegin=\"1\""));
    // UCP: a non-ASCII letter is a word character, so no boundary before "begin".
    EXPECT_FALSE(re.search("ébegin=\"1\""));
    EXPECT_TRUE(re.search("。begin=\"1\""));
    EXPECT_FALSE(re.search("begin=\"1\"", 1));
    EXPECT_FALSE(re.search("begin=\"\xff\""));  // invalid UTF-8 matches nothing
}

TEST(Pcre2, FindsAllMatchesLazilyAndLeftmostFirst) {
    const Regex re("(?s)<p\\b([^>]*)>(.*?)</p>");
    // The word boundary after the p keeps the pre element out, and the last, unclosed element
    // gives no match.
    const auto all = re.find_all("<p a>one</p><pre>x</pre><p>t\nwo</p><p>open");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].group(1), " a");
    EXPECT_EQ(all[0].group(2), "one");
    EXPECT_EQ(all[1].group(2), "t\nwo");
    EXPECT_EQ(Regex("x*").find_all("axxb").size(), 4u);  // "", "xx", "", "" at the end
}

TEST(Pcre2, MatchesTheWholeText) {
    const Regex re("[a-z]+\\d?");
    EXPECT_TRUE(re.matches_whole("abc1"));
    EXPECT_FALSE(re.matches_whole("abc12"));
    EXPECT_FALSE(re.matches_whole(" abc"));
    EXPECT_TRUE(Regex("(?i)ä+").matches_whole("ÄäÄ"));
}

TEST(Pcre2, SplitsAtMatches) {
    const Regex re("(?i)[;,&/]|feat\\.");
    EXPECT_EQ(re.split("A;B feat. C,"), (std::vector<std::string>{"A", "B ", " C", ""}));
    EXPECT_THROW(Regex("("), std::runtime_error);
}

}  // namespace
}  // namespace tavro::pcre
