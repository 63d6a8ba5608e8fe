#pragma once
// The desktop shell as the rest of the program sees it: windows by label, the event bus to the page,
// file dialogs, process exit. Public calls check and log, then delegate to one backend (gtk/, headless/).
// Callers never see toolkit types.

#include <chrono>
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
};

inline constexpr const char* kPrintTimedOut = "print timed out";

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

    // Ends the event loop; the process exits with `code`.
    void exit(int code);
    // Closes every window and starts the program anew.
    void restart();

    virtual bool is_headless() const = 0;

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
    virtual void exit_impl(int code) = 0;
    virtual void restart_impl() = 0;
};

}  // namespace ondrel
