#include "platform/shell/gtk/gtk_app.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <mutex>

#include <spdlog/spdlog.h>

#include "platform/glib/main_context.hpp"

namespace ondrel::gtk {

namespace {

class GtkShell final : public Shell {
public:
    bool is_headless() const override { return false; }

    GtkWidget* main_window = nullptr;
    WebKitWebView* main_view = nullptr;
    int exit_code = 0;

protected:
    void emit_impl(std::string_view, const nlohmann::ordered_json&) override {}
    std::optional<std::vector<std::string>> show_dialog_impl(DialogKind, const DialogOptions&) override {
        return std::nullopt;
    }
    bool has_window_impl(std::string_view label) override { return label == "main" && main_window != nullptr; }
    Status create_window_impl(const WindowOptions&) override {
        return fail(AppError::file_system("window creation is not available"));
    }
    Status close_window_impl(std::string_view) override { return {}; }
    Result<nlohmann::ordered_json> evaluate_in_window_impl(std::string_view, const std::string&,
                                                           std::chrono::milliseconds) override {
        return fail(AppError::file_system("script evaluation is not available"));
    }
    Status print_window_to_pdf_impl(std::string_view, const std::string&, std::chrono::milliseconds) override {
        return fail(AppError::file_system("printing is not available"));
    }
    Status set_app_menu_impl(const AppMenu&) override { return {}; }
    void exit_impl(int code) override {
        exit_code = code;
        run_on_main_context([] { gtk_main_quit(); });
    }
    void restart_impl() override {}
};

}  // namespace

std::expected<std::unique_ptr<Shell>, std::string> create_shell(int& argc, char**& argv) {
    if (!gtk_init_check(&argc, &argv)) return std::unexpected("cannot open a display");
    return std::make_unique<GtkShell>();
}

int run_event_loop(Shell& base, const AppContext& context, const Bridge& /*bridge*/,
                   const std::function<void()>& setup, const WindowedOptions& /*options*/) {
    auto& shell = static_cast<GtkShell&>(base);
    const WindowConfig& wc = context.config.windows.front();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), wc.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), wc.width, wc.height);
    GdkGeometry geometry{};
    geometry.min_width = wc.min_width;
    geometry.min_height = wc.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
    shell.main_window = window;
    shell.main_view = view;
    gtk_widget_show_all(window);
    setup();
    gtk_main();
    return shell.exit_code;
}

}  // namespace ondrel::gtk
