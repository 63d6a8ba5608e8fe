#pragma once
// The theme the user chose on the page, as the native side reads it: "vite-ui-theme" in the page's settings
// store. The window's own widgets follow it from the start and whenever the page stores a new choice.

#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/shell/shell.hpp"

namespace ondrel {

inline constexpr const char* kUserSettingsStore = "user-settings.json";
inline constexpr const char* kThemeSettingKey = "vite-ui-theme";

// "light" and "dark" as written; anything else is the desktop's theme, as the page reads it.
ThemeChoice theme_choice_of(const nlohmann::ordered_json& value);

// The choice stored under `data_dir`; System when there is none or the store cannot be read.
ThemeChoice stored_theme_choice(const std::filesystem::path& data_dir);

}  // namespace ondrel
