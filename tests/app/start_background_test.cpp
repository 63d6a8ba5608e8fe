// The main window's colour before its page paints, from the theme the user chose last.

#include "app/start_background.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

// Checks the window colour derived from the theme in a data folder's user-settings.json. A table
// of stored settings shows which give a colour and which give an empty string. A second test reads
// the page's stylesheet and holds the two colour constants to it, so that neither can change
// alone.
TEST(StartBackground, FollowsTheStoredThemeAndFallsBackToTheToolkitsOwn) {
    struct Case {
        const char* name;
        const char* settings;  // nullptr: no settings file
        std::string background;
    };
    // Only the texts "dark" and "light" give a colour. The unclosed object names dark but does not
    // parse, so it falls back like the number 1 does, without an error.
    const Case cases[] = {
        {"dark", R"({"app-locale":"es","vite-ui-theme":"dark"})", kDarkPageBackground},
        {"light", R"({"vite-ui-theme":"light"})", kLightPageBackground},
        {"the system's", R"({"vite-ui-theme":"system"})", ""},
        {"none chosen", R"({"app-locale":"en"})", ""},
        {"no file", nullptr, ""},
        {"not JSON", "{\"vite-ui-theme\": \"dark\"", ""},
        {"not an object", R"(["dark"])", ""},
        {"not a text", R"({"vite-ui-theme":1})", ""},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps an earlier settings file from reaching the case that
        // has none.
        testing::TempDir data;
        if (c.settings != nullptr) testing::write_file(data / "user-settings.json", c.settings);
        EXPECT_EQ(start_background(data.path()), c.background) << c.name;
    }
}

// The page's own background in each theme, as its tokens give it.
std::string token_background(const std::string& css, const std::string& block) {
    const auto start = css.find(block + " {");
    // The bracketed texts cannot equal a colour, so a missing block or token fails the comparison
    // and shows which was missing.
    if (start == std::string::npos) return "<no " + block + ">";
    std::smatch found;
    // The match refers into the string it searched, so that string needs a name and must live
    // until the result is read.
    const std::string rest = css.substr(start);
    if (!std::regex_search(rest, found, std::regex(R"(--background:\s*(#[0-9a-f]{6});)"))) return "<none>";
    return found[1];
}

TEST(StartBackground, IsThePagesOwnBackgroundInEachTheme) {
    const std::string css =
        testing::read_file(std::filesystem::path(ONDREL_SOURCE_DIR) / "ui" / "core" / "theme" / "tokens.css");
    EXPECT_EQ(token_background(css, ":root"), kLightPageBackground);
    EXPECT_EQ(token_background(css, ".dark"), kDarkPageBackground);
}

}  // namespace
}  // namespace ondrel
