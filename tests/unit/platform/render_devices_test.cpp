/*
 * Checks that a device folder counts only when it holds a card or render node.
 */
#include "platform/render_devices.h"

#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavro {
namespace {

namespace fs = std::filesystem;

TEST(RenderDevices, AreTheCardAndRenderNodesOfTheFolder) {
    struct Case {
        const char* what;
        std::vector<std::string> entries;
        bool device;
    };
    const std::vector<Case> cases = {
        {"an empty folder", {}, false},
        {"a render node", {"renderD128"}, true},
        {"a card only", {"card0"}, true},
        {"the links by path only", {"by-path"}, false},
    };
    // mkdtemp writes the final name into this buffer, so it must be a writable array.
    char tmpl[] = "/tmp/tavro-unit-dri-XXXXXX";
    const fs::path root = ::mkdtemp(tmpl);
    for (const auto& c : cases) {
        const fs::path dir = root / c.what;
        fs::create_directories(dir);
        // These are ordinary files, so the names alone decide the result. Each case has its own
        // folder, which keeps entries from mixing.
        for (const auto& e : c.entries) std::ofstream(dir / e) << "x";
        EXPECT_EQ(has_render_device(dir), c.device) << c.what;
    }
    EXPECT_FALSE(has_render_device(root / "missing")) << "no folder";
    fs::remove_all(root);
}

}  // namespace
}  // namespace tavro
