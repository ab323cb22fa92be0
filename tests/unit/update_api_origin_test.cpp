/*
 * Checks which text may replace the default update API origin and that the chosen origin ends up
 * in the security policy header. The value becomes part of a policy directive, so the parser
 * accepts just a scheme, a host and an optional port.
 */
#include <gtest/gtest.h>

#include "host/config.h"

namespace tavro {
namespace {

struct OriginCase {
    const char* given;
    std::optional<std::string> expected;
};

TEST(UpdateApiOrigin, OnlyPlainHttpOriginsReplaceTheDefault) {
    const OriginCase cases[] = {
        {"http://127.0.0.1:8123", "http://127.0.0.1:8123"},
        {"https://api.example.test", "https://api.example.test"},
        {"http://localhost:9/", "http://localhost:9"},
        {"http://[::1]:4000", "http://[::1]:4000"},
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"ftp://127.0.0.1", std::nullopt},
        {"127.0.0.1:8123", std::nullopt},
        {"http://127.0.0.1:8123/repos", std::nullopt},
        {"http://", std::nullopt},
        {"http://host:", std::nullopt},
        {"http://host:99999", std::nullopt},
        {"http://host:80a", std::nullopt},
        // Anything that could end or widen the policy's directive.
        {"http://a.test; script-src *", std::nullopt},
        {"http://a.test https://*", std::nullopt},
        {"http://*", std::nullopt},
        {"http://user@a.test", std::nullopt},
        {"http://[::1", std::nullopt},
        {"http://[::1]x", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(update_api_origin_override(c.given), c.expected) << (c.given ? c.given : "null");
    }
}

// The override takes the default's place instead of joining it, hence the check that the GitHub
// host is gone. The semicolon in the searched text proves that the origin ends the directive.
TEST(UpdateApiOrigin, ThePolicyNamesTheApiOriginInConnectSrc) {
    SecurityPolicy p;
    EXPECT_NE(p.header("n").find("https://api.github.com;"), std::string::npos);
    p.update_api_origin = "http://127.0.0.1:8123";
    std::string h = p.header("n");
    EXPECT_NE(
        h.find(
            "connect-src 'self' http://localhost:1420 ws://localhost:1420 http://127.0.0.1:8123;"),
        std::string::npos);
    EXPECT_EQ(h.find("api.github.com"), std::string::npos);
}

}  // namespace
}  // namespace tavro
