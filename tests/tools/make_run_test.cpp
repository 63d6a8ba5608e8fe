// What `make run` does before the program starts, read from make's own plan of it (`make -n`, which runs
// nothing): a missing display is said before anything is installed or built, and the terminal shows the
// demo's lines rather than the recipe's shell.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.hpp"

namespace ondrel {
namespace {

// make's output for `args` in the source folder, with its exit code on a last line of its own.
std::string make(const std::string& env, const std::string& args) {
    return testing::output_of_command("env -u DISPLAY -u WAYLAND_DISPLAY -u HEADLESS " + env +
                                      " make -C '" ONDREL_SOURCE_DIR "' --no-print-directory " + args +
                                      " 2>&1; echo \"exit $?\"");
}

TEST(MakeRun, WithoutADisplayItStopsBeforeInstallingOrBuilding) {
    const std::string out = make("", "-n run");
    EXPECT_NE(out.find("run: no display"), std::string::npos) << out;
    EXPECT_NE(out.find("HEADLESS=1"), std::string::npos) << out;
    EXPECT_EQ(out.find("install-deps"), std::string::npos) << out;
    EXPECT_EQ(out.find("cmake"), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("exit 2\n")) << out;
}

struct DisplayCase {
    std::string env;
    std::string args;
    std::string last_command;
};

TEST(MakeRun, TheDemoStartsOnTheDisplayOrAVirtualOne) {
    const std::vector<DisplayCase> cases = {
        {"DISPLAY=:7", "", "scripts/run-demo build-run"},
        {"WAYLAND_DISPLAY=wayland-0", "RUN_BUILD_DIR=elsewhere", "scripts/run-demo elsewhere"},
        {"", "HEADLESS=1", "xvfb-run -a -s \"-screen 0 1600x1200x24\" env NO_AT_BRIDGE=1 scripts/run-demo build-run"},
        {"DISPLAY=:7", "HEADLESS=1",
         "xvfb-run -a -s \"-screen 0 1600x1200x24\" env NO_AT_BRIDGE=1 scripts/run-demo build-run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env + " " + c.args);
        const std::string out = make(c.env, "-n run " + c.args);
        ASSERT_TRUE(out.ends_with("\nexit 0\n")) << out;
        const std::string body = out.substr(0, out.size() - std::string("exit 0\n").size() - 1);
        EXPECT_EQ(body.substr(body.rfind('\n') + 1), c.last_command) << out;
        // Installed and built first, in that order.
        EXPECT_LT(out.find("scripts/install-deps"), out.find("cmake --build"));
    }
}

// The line that starts the demo is not echoed: what the terminal shows is what the demo prints.
TEST(MakeRun, TheDemosRecipeLineIsSilent) {
    const std::string db = make("DISPLAY=:7", "-pn run");
    const std::string line = "\t@$(RUN_DISPLAY)scripts/run-demo $(RUN_BUILD_DIR)\n";
    EXPECT_NE(db.find(line), std::string::npos) << "make's database has no such line of run's recipe";
}

}  // namespace
}  // namespace ondrel
