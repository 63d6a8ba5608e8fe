// `cmake --install` of the build folder: the program with what a desktop needs to list, start and show it.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

namespace fs = std::filesystem;

// Installs the build folder into a temporary prefix and checks what lands there, then checks the
// symbolic icon's source. The first test needs a finished build, and stops with the install log if
// the command fails, since the later checks would only repeat that failure. The desktop entry and
// metadata must equal their packaging sources byte for byte, while the program and icons need only
// exist as regular files.
TEST(Install, PutsTheProgramItsEntryMetadataAndIconsInTheirPlaces) {
    testing::TempDir dir;
    const fs::path prefix = dir / "prefix";
    const fs::path build = fs::path(ONDREL_BINARY).parent_path();
    const std::string cmd = "cmake --install '" + build.string() + "' --prefix '" + prefix.string() + "' >'" +
                            (dir / "install.log").string() + "' 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing::read_file(dir / "install.log");

    EXPECT_TRUE(fs::is_regular_file(prefix / "bin/ondrel"));
    EXPECT_EQ(testing::read_file(prefix / "share/applications/com.ondrel.app.desktop"),
              testing::read_file(fs::path(ONDREL_SOURCE_DIR) / "packaging/com.ondrel.app.desktop"));
    EXPECT_EQ(testing::read_file(prefix / "share/metainfo/com.ondrel.app.metainfo.xml"),
              testing::read_file(fs::path(ONDREL_SOURCE_DIR) / "packaging/com.ondrel.app.metainfo.xml"));
    const fs::path icons = prefix / "share/icons/hicolor";
    for (const char* size : {"16x16", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256", "512x512"}) {
        EXPECT_TRUE(fs::is_regular_file(icons / size / "apps/com.ondrel.app.png")) << size;
    }
    EXPECT_TRUE(fs::is_regular_file(icons / "scalable/apps/com.ondrel.app.svg"));
    EXPECT_TRUE(fs::is_regular_file(icons / "symbolic/apps/com.ondrel.app-symbolic.svg"));
}

// The panel's icon: one the theme can paint in its own colour, at the size panels ask for.
TEST(Install, TheSymbolicIconIsOneColourAtSixteenPixels) {
    const std::string svg =
        testing::read_file(fs::path(ONDREL_SOURCE_DIR) / "icons/hicolor/symbolic/apps/com.ondrel.app-symbolic.svg");
    // Matched as plain text: the attributes must keep this order and spacing.
    EXPECT_NE(svg.find("width=\"16\" height=\"16\" viewBox=\"0 0 16 16\""), std::string::npos);
    std::size_t colours = 0;
    // Every '#' in the file must begin this exact colour, seven characters with the sign, so a
    // reference such as url(#a) or the same colour in capitals fails too.
    for (std::size_t at = svg.find('#'); at != std::string::npos; at = svg.find('#', at + 1)) {
        EXPECT_EQ(svg.substr(at, 7), "#2e3436");
        ++colours;
    }
    // With no '#' at all the loop would check nothing and pass.
    EXPECT_GT(colours, 0u);
    // The bare word is searched for, so stroke-width or even stroke="none" fails.
    EXPECT_EQ(svg.find("stroke"), std::string::npos) << "a symbolic icon is drawn in fills";
}

}  // namespace
}  // namespace ondrel
