// The window's own widgets follow the program's theme: the toolkit's settings, which the main window reports
// and from which the web engine answers the page's `prefers-color-scheme`, take the choice, and the
// desktop's theme comes back with "system".

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/in_process_window.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

struct Step {
    ThemeChoice choice;
    bool dark;
};

struct DesktopCase {
    const char* name;
    const char* settings_ini;  // the desktop's GTK settings; nullptr: none
    bool desktop_dark;
    std::vector<Step> steps;
};

void PrintTo(const DesktopCase& c, std::ostream* out) { *out << c.name; }

class ToolkitTheme : public ::testing::TestWithParam<DesktopCase> {};

// Whether the main window and its page read dark, once both agree (the engine hands a change to its page
// process a moment later); the window's answer when they never do.
bool reads_dark(Shell& s, bool expected, std::string& trace) {
    bool window_dark = !expected;
    for (int i = 0; i < 100; ++i) {
        const auto info = s.window_info("main");
        const auto page = s.evaluate_in_window("main", "matchMedia('(prefers-color-scheme: dark)').matches", 5s);
        window_dark = info && info->dark_theme;
        const bool page_dark = page && *page == true;
        if (window_dark == expected && page_dark == expected) return expected;
        trace = "window " + std::to_string(window_dark) + ", page " + (page ? page->dump() : page.error().message());
        std::this_thread::sleep_for(50ms);
    }
    return window_dark;
}

TEST_P(ToolkitTheme, FollowsTheChoiceAndGivesTheDesktopsThemeBackForTheSystem) {
    const DesktopCase& c = GetParam();
    TempDir root;
    // The desktop's settings, read when the toolkit starts.
    std::filesystem::create_directories(root / "config/gtk-3.0");
    if (c.settings_ini != nullptr) testing::write_file(root / "config/gtk-3.0/settings.ini", c.settings_ini);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::unsetenv("GTK_THEME");
    testing::InProcessWindow window(root.path());
    ASSERT_EQ(window.error(), "");
    std::vector<std::string> failures;
    std::thread worker;
    window.run([&] {
        worker = std::thread([&] {
            Shell& s = window.app().shell();
            std::string trace;
            for (int i = 0; i < 200 && !s.evaluate_in_window("main", "document.readyState", 5s); ++i) {
                std::this_thread::sleep_for(50ms);
            }
            if (reads_dark(s, c.desktop_dark, trace) != c.desktop_dark) failures.push_back("at start: " + trace);
            for (const Step& step : c.steps) {
                s.follow_theme(step.choice);
                if (reads_dark(s, step.dark, trace) != step.dark) {
                    failures.push_back("after choice " + std::to_string(static_cast<int>(step.choice)) + ": " + trace);
                }
            }
            s.exit(0);
        });
    });
    worker.join();
    EXPECT_EQ(failures, std::vector<std::string>());
}

using enum ThemeChoice;

INSTANTIATE_TEST_SUITE_P(
    Desktops, ToolkitTheme,
    ::testing::Values(
        DesktopCase{"Light", nullptr, false, {{Dark, true}, {Light, false}, {Dark, true}, {System, false}}},
        DesktopCase{"PrefersDark",
                    "[Settings]\ngtk-application-prefer-dark-theme=1\n",
                    true,
                    {{Light, false}, {System, true}, {Dark, true}}},
        DesktopCase{"DarkByName",
                    "[Settings]\ngtk-theme-name=Adwaita-dark\n",
                    true,
                    {{Light, false}, {Dark, true}, {System, true}, {Light, false}}}),
    [](const ::testing::TestParamInfo<DesktopCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace ondrel
