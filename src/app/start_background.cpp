/*
 * Turns the stored theme choice into a start colour; the last return covers a value outside the
 * three cases.
 */
#include "app/start_background.hpp"

#include "app/theme_setting.hpp"

namespace ondrel {

std::string start_background(const std::filesystem::path& data_dir) {
    switch (stored_theme_choice(data_dir)) {
        case ThemeChoice::Dark: return kDarkPageBackground;
        case ThemeChoice::Light: return kLightPageBackground;
        case ThemeChoice::System: return "";
    }
    return "";
}

}  // namespace ondrel
