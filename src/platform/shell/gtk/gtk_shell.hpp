#pragma once
// The windowed shell: windows by label, each a GtkWindow holding one WebKitWebView on the app's schemes.
// Only the main thread touches the toolkit; the public calls of Shell marshal to it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/app_config.hpp"
#include "base/app_paths.hpp"
#include "base/assets/embedded_asset_table.hpp"
#include "platform/shell/gtk/event_outbox.hpp"
#include "platform/shell/page_calls.hpp"
#include "platform/shell/shell.hpp"

namespace ondrel::gtk {

struct ShellWindow {
    std::string label;
    GtkWidget* window = nullptr;  // GtkWindow, or GtkOffscreenWindow for a hidden one
    GtkWidget* layout = nullptr;  // vertical box: menu bar (if any), web view
    GtkWidget* menu_bar = nullptr;
    WebKitWebView* view = nullptr;
    bool visible = true;
    std::optional<std::vector<PageMenuItem>> page_menu;  // the page's own bar for this window
    // The page's colour on the window until the page has painted; it shows through the menu bar, so it goes
    // once the program's theme changes.
    std::unique_ptr<GtkCssProvider, decltype(&g_object_unref)> start_background{nullptr, &g_object_unref};
};

// Hands `batch`, a JSON array of `[name, payload]` records, to the page's events; `done` runs once the page
// answered (or failed to). Main thread.
void deliver_events(WebKitWebView* view, const std::string& batch, std::function<void()> done);
// Runs `fire` on the main thread after `delay`.
void after_on_main(std::chrono::milliseconds delay, std::function<void()> fire);

class GtkShell final : public Shell {
public:
    GtkShell(int argc, char** argv);
    ~GtkShell() override;

    bool is_headless() const override { return false; }

    // Called on the main thread before the loop: the web context and its schemes.
    void start(const AppConfig& config, const EmbeddedAssetTable& assets, const PageCalls& calls, const AppPaths& paths,
               bool automation);
    // Creates a window on the main thread; the main window's record is used by automation too.
    Status open_window(const WindowOptions& options, int min_width, int min_height);

    int exit_code() const { return exit_code_; }
    bool quitting() const;
    bool restarting() const { return restarting_; }
    const std::vector<std::string>& arguments() const { return argv_; }

    // Main thread only.
    ShellWindow* find_window(std::string_view label);
    ShellWindow* find_window_of(WebKitWebView* view);
    const AppConfig& config() const { return *config_; }
    const EmbeddedAssetTable& assets() const { return *assets_; }
    const PageCalls& page_calls() const { return *calls_; }
    const AppPaths& paths() const { return *paths_; }
    WebKitWebContext* web_context() const { return web_context_; }
    void window_destroyed(ShellWindow* record);
    void quit(int code);

protected:
    void emit_impl(std::string_view event, const nlohmann::ordered_json& payload) override;
    void emit_written_impl(std::string_view event, const json::SelfWritten& payload) override;
    std::optional<std::vector<std::string>> show_dialog_impl(DialogKind kind, const DialogOptions& options) override;
    bool show_message_impl(const MessageDialogOptions& options) override;
    Result<std::string> read_clipboard_text_impl() override;
    Status write_clipboard_text_impl(std::string_view text) override;
    bool has_window_impl(std::string_view label) override;
    Status create_window_impl(const WindowOptions& options) override;
    Status close_window_impl(std::string_view label) override;
    Result<nlohmann::ordered_json> evaluate_in_window_impl(std::string_view label, const std::string& script,
                                                           std::chrono::milliseconds timeout) override;
    Status print_window_to_pdf_impl(std::string_view label, const std::string& output_path,
                                    std::chrono::milliseconds timeout) override;
    Status set_app_menu_impl(const AppMenu& menu) override;
    void follow_theme_impl(ThemeChoice theme) override;
    void exit_impl(int code) override;
    void restart_impl() override;
    std::vector<std::string> window_labels_impl() override;
    Result<WindowInfo> window_info_impl(std::string_view label) override;
    Result<std::vector<MonitorInfo>> monitors_impl() override;
    Result<std::optional<MonitorInfo>> monitor_of_window_impl(std::string_view label) override;
    Result<std::pair<int, int>> cursor_position_impl() override;
    Status toggle_maximize_impl(std::string_view label) override;
    Status toggle_devtools_impl(std::string_view label) override;
    void emit_to_impl(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) override;
    Result<RgbaImage> decode_image_impl(const std::vector<std::uint8_t>& bytes, std::uint64_t max_pixels) override;
    Status set_page_menu_impl(const std::optional<std::string>& window,
                              const std::vector<PageMenuItem>& items) override;
    Status popup_page_menu_impl(std::string_view window, const std::vector<PageMenuItem>& items,
                                std::optional<std::pair<int, int>> at) override;

private:
    // The event's record, `[name, payload]`, with the payload's text written by `payload_into`.
    // Sent to every window, or to `only` when given.
    template <class WritePayload>
    void emit_record(std::string_view event, WritePayload&& payload_into, std::optional<std::string> only = {});
    void attach_menu(ShellWindow& record);

    std::vector<std::string> argv_;
    const AppConfig* config_ = nullptr;
    const EmbeddedAssetTable* assets_ = nullptr;
    const PageCalls* calls_ = nullptr;
    const AppPaths* paths_ = nullptr;
    bool automation_ = false;
    WebKitWebContext* web_context_ = nullptr;
    WebKitWebsiteDataManager* data_manager_ = nullptr;
    std::map<std::string, std::unique_ptr<ShellWindow>, std::less<>> windows_;
    // Hands each batch of events to every window; it is taken once every page answered (main thread).
    void deliver_to_windows(const std::string& batch, std::function<void()> taken);
    EventOutbox events_{
        [this](const std::string& batch, std::function<void()> taken) { deliver_to_windows(batch, std::move(taken)); },
        after_on_main};
    std::optional<AppMenu> menu_;
    std::optional<std::vector<PageMenuItem>> page_menu_;  // the page's bar for every window without its own
    int exit_code_ = 0;
    bool quitting_ = false;
    bool restarting_ = false;
};

// Pieces of the shell, one file each.
void register_app_scheme(GtkShell& shell);
void register_asset_scheme(GtkShell& shell);
void connect_script_bridge(GtkShell& shell, ShellWindow& record, WebKitUserContentManager* manager);
void connect_navigation_policy(GtkShell& shell, ShellWindow& record);
// The main window's close asks its page first and waits for its answer a short, bounded while.
void connect_close_request(ShellWindow& record);
void enable_automation(GtkShell& shell);
GtkWidget* build_menu_bar(GtkShell& shell, ShellWindow& record, const AppMenu& menu);
// One predefined item with the toolkit's text and shortcut, acting in `record`'s window.
GtkWidget* predefined_menu_entry(GtkShell& shell, ShellWindow& record, MenuItem item, const AboutMetadata& about,
                                 GtkAccelGroup* accels);
// The page's items as a bar or as a menu; activating one sends the menu event to `record`'s page.
GtkWidget* build_page_menu(GtkShell& shell, ShellWindow& record, const std::vector<PageMenuItem>& items, bool bar,
                           GtkAccelGroup* accels);
std::optional<std::vector<std::string>> run_file_dialog(GtkShell& shell, DialogKind kind, const DialogOptions& options);
// Where a save dialog opens: the user's documents folder when it exists, else the home folder.
std::string save_start_folder();
// A window test's queued answer for the next picker, when one is queued (only consulted with automation on).
std::optional<std::optional<std::vector<std::string>>> take_scripted_dialog_answer();
Result<nlohmann::ordered_json> evaluate_script(GtkShell& shell, std::string_view label, const std::string& script,
                                               std::chrono::milliseconds timeout);
Status print_to_pdf(GtkShell& shell, std::string_view label, const std::string& output_path,
                    std::chrono::milliseconds timeout);
// Hands a URL to the desktop's default handler.
void open_external_url(const std::string& uri);

inline constexpr const char* kAppOrigin = "ondrel://localhost";
inline constexpr const char* kAssetOrigin = "asset://localhost";

}  // namespace ondrel::gtk
