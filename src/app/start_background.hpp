#pragma once
// The colour the main window shows before its page paints: the page's background in the theme the user
// chose last, so a dark page does not open on a light frame.

#include <filesystem>
#include <string>

namespace ondrel {

// The values of `--background` in ui/core/theme/tokens.css (:root and .dark); a test compares them.
inline constexpr const char* kLightPageBackground = "#fef4ee";
inline constexpr const char* kDarkPageBackground = "#130c0c";

// From "vite-ui-theme" in the page's settings store under `data_dir`: the dark or the light background,
// or "" (the toolkit's own) for the system's theme, no choice yet or a store that cannot be read.
std::string start_background(const std::filesystem::path& data_dir);

}  // namespace ondrel
