// The toolkit's own widgets in the program's theme. GTK draws the menu bar and the dialogs by its
// settings, and the web engine answers the pages' `prefers-color-scheme` from the same settings, so a
// page that follows the system keeps agreeing with the widgets around it.

#include <string>
#include <string_view>

#include "platform/shell/gtk/gtk_shell.hpp"
#include "platform/shell/gtk/main_thread.hpp"

namespace ondrel::gtk {

namespace {

constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";
constexpr const char* kThemeName = "gtk-theme-name";
constexpr std::string_view kDarkSuffix = "-dark";

// A desktop theme that is dark by its name ("Adwaita-dark") ignores the dark wish; its light form is
// the name without the suffix.
void use_light_form_of_theme(GtkSettings* settings) {
    gchar* name = nullptr;
    g_object_get(settings, kThemeName, &name, nullptr);
    const std::string theme = name != nullptr ? name : "";
    g_free(name);
    if (theme.size() > kDarkSuffix.size() && theme.ends_with(kDarkSuffix)) {
        g_object_set(settings, kThemeName, theme.substr(0, theme.size() - kDarkSuffix.size()).c_str(), nullptr);
    }
}

}  // namespace

void GtkShell::follow_theme_impl(ThemeChoice theme) {
    run_on_main([this, theme] {
        // The start colour belongs to the theme the program started in: the menu bar would show the new
        // theme's text on it.
        for (auto& [label, record] : windows_) {
            if (record->start_background == nullptr || record->window == nullptr) continue;
            gtk_style_context_remove_provider(gtk_widget_get_style_context(record->window),
                                              GTK_STYLE_PROVIDER(record->start_background.get()));
            record->start_background.reset();
        }
        GtkSettings* settings = gtk_settings_get_default();
        if (settings == nullptr) return;
        // The desktop's values come back once the program sets none of its own.
        gtk_settings_reset_property(settings, kPreferDark);
        gtk_settings_reset_property(settings, kThemeName);
        if (theme == ThemeChoice::System) return;
        g_object_set(settings, kPreferDark, theme == ThemeChoice::Dark ? TRUE : FALSE, nullptr);
        if (theme == ThemeChoice::Light) use_light_form_of_theme(settings);
    });
}

}  // namespace ondrel::gtk
