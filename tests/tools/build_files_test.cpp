// The build folder's own files: a build with nothing changed finds nothing to configure again, and the
// compiler cache serves a source built with the precompiled header.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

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

// The compiler cache's own counters, by name.
std::map<std::string, long> cache_counters(const fs::path& cache) {
    std::map<std::string, long> counters;
    std::istringstream lines(testing::output_of_command("CCACHE_DIR='" + cache.string() + "' ccache --print-stats"));
    std::string name;
    long value = 0;
    while (lines >> name >> value) counters[name] = value;
    return counters;
}

// A source compiled twice, as the build compiles it (its precompiled header included), through the build's
// launcher into an empty cache: the second compile is served from the cache.
TEST(BuildFiles, TheCompilerCacheServesASourceBuiltWithThePrecompiledHeader) {
    const fs::path launcher = kBuild / "ccache-launcher";
    if (!fs::exists(launcher)) GTEST_SKIP() << "this build has no compiler cache";
    const auto commands = nlohmann::json::parse(testing::read_file(kBuild / "compile_commands.json"));
    std::string command;
    for (const auto& entry : commands) {
        if (entry.at("file").get<std::string>().ends_with("/src/base/app_error.cpp")) {
            command = entry.at("command").get<std::string>();
        }
    }
    ASSERT_NE(command.find("-include "), std::string::npos) << command;
    testing::TempDir dir;
    const std::string object = "CMakeFiles/ondrel_base.dir/src/base/app_error.cpp.o";
    const auto at = command.find("-o " + object);
    ASSERT_NE(at, std::string::npos) << command;
    command.replace(at, 3 + object.size(), "-o '" + (dir / "app_error.o").string() + "'");
    // The cache's own switches are cleared: a run with the cache turned off (a cold CI run) still tests it here.
    const std::string run = "cd '" + kBuild.string() +
                            "' && env -u CCACHE_DISABLE -u CCACHE_READONLY -u CCACHE_RECACHE CCACHE_DIR='" +
                            (dir / "cache").string() + "' '" + launcher.string() + "' " + command + " 2>&1";
    EXPECT_EQ(testing::output_of_command(run), "");
    EXPECT_EQ(testing::output_of_command(run), "");
    const auto counters = cache_counters(dir / "cache");
    EXPECT_EQ(counters.at("could_not_use_precompiled_header"), 0);
    EXPECT_EQ(counters.at("cache_miss"), 1);
    EXPECT_EQ(counters.at("direct_cache_hit") + counters.at("preprocessed_cache_hit"), 1);
    EXPECT_TRUE(fs::is_regular_file(dir / "app_error.o"));
}

}  // namespace
}  // namespace ondrel
