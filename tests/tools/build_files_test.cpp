// The build folder's own files: a build with nothing changed finds nothing to configure again.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

namespace fs = std::filesystem;

const fs::path kBuild = fs::path(ONDREL_BINARY).parent_path();

// The check each build runs first: it configures again when a source glob's files differ from the last
// configure's. After a whole build (the page's packages installed, its output written) they must not.
TEST(BuildFiles, TheSourceGlobsFindWhatTheLastConfigureFound) {
    const fs::path verify = kBuild / "CMakeFiles/VerifyGlobs.cmake";
    ASSERT_TRUE(fs::is_regular_file(verify));
    const std::string globs = testing::read_file(verify);
    // The page's tools add and remove files of their own below ui/: the page's build names its inputs instead.
    EXPECT_EQ(globs.find("\"" ONDREL_SOURCE_DIR "/ui/"), std::string::npos);
    // Run on a copy whose mark of a mismatch is a file of the test's, so the build folder is left as it is.
    testing::TempDir dir;
    std::string copy = globs;
    const std::string mark = (kBuild / "CMakeFiles/cmake.verify_globs").string();
    for (std::size_t at = copy.find(mark); at != std::string::npos; at = copy.find(mark, at)) {
        copy.replace(at, mark.size(), (dir / "mismatch").string());
    }
    testing::write_file(dir / "verify.cmake", copy);
    testing::write_file(dir / "mismatch", "");
    const std::string out = testing::output_of_command("cmake -P '" + (dir / "verify.cmake").string() + "' 2>&1");
    EXPECT_EQ(out.find("GLOB mismatch"), std::string::npos) << out;
}

// The page's build names every file it read, for the build to rebuild it when one changes.
TEST(BuildFiles, ThePagesDependencyFileNamesItsSources) {
    const std::string deps = testing::read_file(kBuild / "ui-dist.d");
    EXPECT_TRUE(deps.starts_with((kBuild / "ui-dist/index.html").string() + ":")) << deps.substr(0, 200);
    const auto named = [&](const std::string& path) {
        return deps.find(path + " ") != std::string::npos || deps.find(path + "\n") != std::string::npos;
    };
    for (const char* input :
         {"/ui/package-lock.json", "/ui/vite.config.ts", "/ui/index.html", "/ui/auth/start_form.ts"}) {
        EXPECT_TRUE(named(std::string(ONDREL_SOURCE_DIR) + input)) << input;
    }
    EXPECT_EQ(deps.find("/node_modules/"), std::string::npos);
    EXPECT_EQ(deps.find("/ui/dist/"), std::string::npos);
}

}  // namespace
}  // namespace ondrel
