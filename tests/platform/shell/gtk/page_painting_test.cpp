// How the pages are painted, chosen from the machine's device nodes: on the CPU where no GPU device is
// there, as WebKit chooses where one is, and as the environment says where it already names a choice.

#include "platform/shell/gtk/page_painting.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/own_environment.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::gtk {
namespace {

bool painting_is_own() { return std::ranges::count(own_variable_names(), kCpuPaintingVariable) == 1; }

TEST(PagePainting, IsOnTheCpuOnlyWhereNoGpuDeviceIsAndTheEnvironmentNamesNoChoice) {
    struct Case {
        const char* name;
        std::vector<std::string> device_nodes;  // made below a devices folder of its own
        const char* given;                      // the variable's value before, or none
        PagePainting chosen;
        const char* after;  // the variable's value after, or none
    };
    // The cases that set nothing come first: a choice made is the process's own from then on.
    const Case cases[] = {
        {"a choice given is left as it is", {}, "0", PagePainting::given, "0"},
        {"a DRM render node", {"dri/card0", "dri/renderD128"}, nullptr, PagePainting::webkit_choice, nullptr},
        {"NVIDIA's control node", {"nvidiactl"}, nullptr, PagePainting::webkit_choice, nullptr},
        {"a display node alone is no GPU", {"dri/card0"}, nullptr, PagePainting::cpu, "1"},
        {"no device nodes at all", {}, nullptr, PagePainting::cpu, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir devices;
        for (const auto& node : c.device_nodes) {
            std::filesystem::create_directories((devices / node).parent_path());
            testing::write_file(devices / node, "");
        }
        if (c.given != nullptr) {
            ::setenv(kCpuPaintingVariable, c.given, 1);
        } else {
            ::unsetenv(kCpuPaintingVariable);
        }
        EXPECT_EQ(choose_page_painting(devices.path()), c.chosen);
        const char* after = std::getenv(kCpuPaintingVariable);
        EXPECT_EQ(after == nullptr ? "(none)" : std::string(after), c.after == nullptr ? "(none)" : c.after);
        EXPECT_EQ(painting_is_own(), c.chosen == PagePainting::cpu);
    }
}

}  // namespace
}  // namespace ondrel::gtk
