#pragma once
// The desktop shell as the rest of the program sees it: windows by label, the event bus to the page,
// file dialogs, process exit. Public calls check and log, then delegate to one backend (gtk/, headless/).
// Callers never see toolkit types.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/app_error.hpp"
#include "base/json/self_written.hpp"

namespace ondrel {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without dots, matched case-insensitively
};

struct DialogOptions {
    std::string title;
    std::string suggested_name;  // save dialog only
    std::vector<FileFilter> filters;
    std::string parent_window = "main";
};

enum class DialogKind { PickFolder, PickFiles, Save };

// A message, question or confirmation box.
struct MessageDialogOptions {
    std::string title;
    std::string message;
    std::string kind = "info";                // "info", "warning" or "error"
    std::string ok_label;                     // empty: the toolkit's own
    std::optional<std::string> cancel_label;  // set for a question or confirmation
    std::string parent_window = "main";
};

// Menus are made only of the shell's predefined items; their texts and shortcuts are the shell's.
enum class MenuItem { Quit, Cut, Copy, Paste, SelectAll, About };

struct AboutMetadata {
    std::string version;
    std::vector<std::string> authors;
    std::string copyright;
};

struct Submenu {
    std::string title;
    std::vector<MenuItem> items;
};

struct AppMenu {
    std::vector<Submenu> submenus;
    AboutMetadata about;
};

struct WindowOptions {
    std::string label;
    std::string url;  // app-relative ("index.html#/…") or absolute within the app origins
    std::string title;
    int width = 800;
    int height = 600;
    bool visible = true;
    std::string background;  // "#rrggbb" shown before the page paints; empty: the toolkit's own
};

inline constexpr const char* kPrintTimedOut = "print timed out";

// Pixels of the screen, not of the page: a position or size times the scale factor.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct MonitorInfo {
    std::string name;
    ScreenRect area;
    ScreenRect work_area;
    double scale_factor = 1;
    bool primary = false;
};

// What a window shows of itself, read on the toolkit's thread at one moment.
struct WindowInfo {
    std::string label;
    std::string title;
    ScreenRect inner;    // the content, without the window manager's frame
    ScreenRect outer;    // with it
    ScreenRect webview;  // the page's view, within the content
    double scale_factor = 1;
    bool fullscreen = false;
    bool minimized = false;
    bool maximized = false;
    bool focused = false;
    bool decorated = true;
    bool resizable = true;
    bool visible = true;
    bool always_on_top = false;
    bool closable = true;
    bool enabled = true;
    bool dark_theme = false;
};

// A picture as rows of width × 4 bytes (red, green, blue, alpha).
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// A menu the page builds from its own items. Activating an item sends `kMenuEvent` with its id.
struct PageMenuItem {
    enum class Kind { Text, Check, Icon, Submenu, Separator, Predefined };
    Kind kind = Kind::Text;
    std::string id;
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::string accelerator;                // as GTK writes it ("<Control>q"); empty: none
    std::optional<MenuItem> predefined;     // for Kind::Predefined
    std::shared_ptr<const RgbaImage> icon;  // for Kind::Icon
    std::vector<PageMenuItem> items;        // for Kind::Submenu
};

inline constexpr const char* kMenuEvent = "menu-event";

// The theme the user chose for the program; System is the desktop's.
enum class ThemeChoice { System, Light, Dark };

class Shell {
public:
    virtual ~Shell() = default;

    // Sends an event to every page listener of `event`.
    void emit(std::string_view event, const nlohmann::ordered_json& payload);
    // The same with a payload that writes its own text (a record of fixed shape).
    void emit_written(std::string_view event, const json::SelfWritten& payload);

    // Blocks the calling worker thread until the user answers; nullopt when the dialog was closed.
    std::optional<std::vector<std::string>> show_dialog(DialogKind kind, const DialogOptions& options);

    // True when the user pressed the confirming button; false when the box was cancelled or closed.
    bool show_message(const MessageDialogOptions& options);

    // The desktop clipboard, as text.
    Result<std::string> read_clipboard_text();
    Status write_clipboard_text(std::string_view text);

    bool has_window(std::string_view label);
    Status create_window(const WindowOptions& options);
    Status close_window(std::string_view label);
    // Runs a script in the window's page and returns its JSON result.
    Result<nlohmann::ordered_json> evaluate_in_window(std::string_view label, const std::string& script,
                                                      std::chrono::milliseconds timeout);
    // Prints the window's page to a PDF file at `output_path` with the default print settings. Fails
    // with FileSystem(kPrintTimedOut) when `timeout` passes, else FileSystem(<the toolkit's reason>).
    Status print_window_to_pdf(std::string_view label, const std::string& output_path,
                               std::chrono::milliseconds timeout);

    // Shown on every window that has no menu of its own.
    Status set_app_menu(const AppMenu& menu);
    // The program's own widgets (the menu bar, dialogs) and the pages' system appearance follow `theme`.
    void follow_theme(ThemeChoice theme);

    // Ends the event loop; the process exits with `code`.
    void exit(int code);
    // Closes every window and starts the program anew.
    void restart();

    virtual bool is_headless() const = 0;

    // The windows and screens as the desktop has them; a shell without windows answers that it has none.
    std::vector<std::string> window_labels();
    Result<WindowInfo> window_info(std::string_view label);
    Result<std::vector<MonitorInfo>> monitors();
    // The screen that holds most of the window.
    Result<std::optional<MonitorInfo>> monitor_of_window(std::string_view label);
    Result<std::pair<int, int>> cursor_position();
    Status toggle_maximize(std::string_view label);
    Status toggle_devtools(std::string_view label);
    // Sends an event to the page of one window only.
    void emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload);
    // PNG, JPEG, GIF, ICO and the other formats the toolkit reads; at most `max_pixels` pixels.
    Result<RgbaImage> decode_image(const std::vector<std::uint8_t>& bytes, std::uint64_t max_pixels);
    // The page's menu as the bar of `window`, or of every window when none is named.
    Status set_page_menu(std::optional<std::string> window, const std::vector<PageMenuItem>& items);
    // Opens the menu at the pointer, or at `at` (the window's content pixels).
    Status popup_page_menu(std::string_view window, const std::vector<PageMenuItem>& items,
                           std::optional<std::pair<int, int>> at);

protected:
    virtual void emit_impl(std::string_view event, const nlohmann::ordered_json& payload) = 0;
    // A shell that writes event text itself writes the payload's text into it; any other takes the
    // value that text stands for.
    virtual void emit_written_impl(std::string_view event, const json::SelfWritten& payload);
    virtual std::optional<std::vector<std::string>> show_dialog_impl(DialogKind kind, const DialogOptions& options) = 0;
    // Shells without these answer that they are not available.
    virtual bool show_message_impl(const MessageDialogOptions& options);
    virtual Result<std::string> read_clipboard_text_impl();
    virtual Status write_clipboard_text_impl(std::string_view text);
    virtual bool has_window_impl(std::string_view label) = 0;
    virtual Status create_window_impl(const WindowOptions& options) = 0;
    virtual Status close_window_impl(std::string_view label) = 0;
    virtual Result<nlohmann::ordered_json> evaluate_in_window_impl(std::string_view label, const std::string& script,
                                                                   std::chrono::milliseconds timeout) = 0;
    virtual Status print_window_to_pdf_impl(std::string_view label, const std::string& output_path,
                                            std::chrono::milliseconds timeout) = 0;
    virtual Status set_app_menu_impl(const AppMenu& menu) = 0;
    // Shells without widgets of their own have nothing to follow it.
    virtual void follow_theme_impl(ThemeChoice theme);
    virtual void exit_impl(int code) = 0;
    virtual void restart_impl() = 0;
    // Shells without windows answer the error of `no_windows()`.
    virtual std::vector<std::string> window_labels_impl();
    virtual Result<WindowInfo> window_info_impl(std::string_view label);
    virtual Result<std::vector<MonitorInfo>> monitors_impl();
    virtual Result<std::optional<MonitorInfo>> monitor_of_window_impl(std::string_view label);
    virtual Result<std::pair<int, int>> cursor_position_impl();
    virtual Status toggle_maximize_impl(std::string_view label);
    virtual Status toggle_devtools_impl(std::string_view label);
    // Without windows of their own, every event reaches the one page.
    virtual void emit_to_impl(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload);
    virtual Result<RgbaImage> decode_image_impl(const std::vector<std::uint8_t>& bytes, std::uint64_t max_pixels);
    virtual Status set_page_menu_impl(const std::optional<std::string>& window, const std::vector<PageMenuItem>& items);
    virtual Status popup_page_menu_impl(std::string_view window, const std::vector<PageMenuItem>& items,
                                        std::optional<std::pair<int, int>> at);

    static AppError no_windows();
};

}  // namespace ondrel
