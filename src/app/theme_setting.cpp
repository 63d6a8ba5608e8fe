/*
 * Turns the stored theme setting into a ThemeChoice, loading the store at each call.
 */
#include "app/theme_setting.hpp"

#include "services/kv_store/kv_store.hpp"

namespace ondrel {

// The match is exact and against JSON strings, so "Dark", null or a number all give System.
ThemeChoice theme_choice_of(const nlohmann::ordered_json& value) {
    if (value == "dark") return ThemeChoice::Dark;
    if (value == "light") return ThemeChoice::Light;
    return ThemeChoice::System;
}

ThemeChoice stored_theme_choice(const std::filesystem::path& data_dir) {
    kv_store::KvStore settings(data_dir / kUserSettingsStore, kv_store::Json::object());
    if (!settings.reload()) return ThemeChoice::System;
    const auto theme = settings.get(kThemeSettingKey);
    return theme ? theme_choice_of(*theme) : ThemeChoice::System;
}

}  // namespace ondrel
