/*
 * Public calls do the checks and logging that every backend shares, then hand over to the matching
 * `_impl` method, which a backend overrides. Event calls drop an event without a name, and a JSON
 * payload nested too deeply, with a warning in the log and no error to the caller. The default
 * implementations let a backend leave features out: many fail with an error, while window labels
 * come back empty and a theme change does nothing. No state is kept and no lock is taken here, so
 * a backend called from several threads must do its own locking.
 */
#include "platform/shell/shell.hpp"

#include <spdlog/spdlog.h>

#include "base/json/bounded.hpp"

namespace ondrel {

namespace {
// Logs the refusal itself, so a caller only has to return on false.
bool named(std::string_view event) {
    if (event.empty()) spdlog::warn("refusing to emit an event without a name");
    return !event.empty();
}
}  // namespace

void Shell::emit(std::string_view event, const nlohmann::ordered_json& payload) {
    if (!named(event)) return;
    if (!json::within_depth(payload)) {
        spdlog::warn("refusing to emit {}: {}", event, json::depth_error_text());
        return;
    }
    emit_impl(event, payload);
}

// Depth is not measured here, because the payload is no JSON value yet; the default implementation
// applies the bounds when it parses the text.
void Shell::emit_written(std::string_view event, const json::SelfWritten& payload) {
    if (!named(event)) return;
    emit_written_impl(event, payload);
}

void Shell::emit_written_impl(std::string_view event, const json::SelfWritten& payload) {
    // Calls `emit_impl` directly because `emit_written` has already checked the name. Text that
    // does not parse drops the event without a log line.
    if (auto value = json::parse_bounded<nlohmann::ordered_json>(json::written_text(payload))) emit_impl(event, *value);
}

std::optional<std::vector<std::string>> Shell::show_dialog(DialogKind kind, const DialogOptions& options) {
    return show_dialog_impl(kind, options);
}

bool Shell::show_message(const MessageDialogOptions& options) { return show_message_impl(options); }

Result<std::string> Shell::read_clipboard_text() { return read_clipboard_text_impl(); }

Status Shell::write_clipboard_text(std::string_view text) { return write_clipboard_text_impl(text); }

// False is also what a cancelled box gives, so a caller asking for confirmation does not go ahead
// when no box can be shown.
bool Shell::show_message_impl(const MessageDialogOptions& options) {
    spdlog::warn("message dialogs are not available in this shell: {}", options.title);
    return false;
}

Result<std::string> Shell::read_clipboard_text_impl() {
    return fail(AppError::io("the clipboard is not available in this shell"));
}

Status Shell::write_clipboard_text_impl(std::string_view) {
    return fail(AppError::io("the clipboard is not available in this shell"));
}

// An empty label is answered false without asking the backend.
bool Shell::has_window(std::string_view label) { return !label.empty() && has_window_impl(label); }

Status Shell::create_window(const WindowOptions& options) {
    if (options.label.empty()) return fail(AppError::path_validation("window label is required"));
    // Refused before the backend is asked to create anything: with `main` open, a second request
    // for `main` returns this error and `create_window_impl` is not called.
    if (has_window_impl(options.label)) {
        return fail(AppError::path_validation("a window with the label `" + options.label + "` already exists"));
    }
    return create_window_impl(options);
}

// The label is not checked here, so an empty or unknown one reaches the backend, whose status is
// returned unchanged.
Status Shell::close_window(std::string_view label) { return close_window_impl(label); }

Result<nlohmann::ordered_json> Shell::evaluate_in_window(std::string_view label, const std::string& script,
                                                         std::chrono::milliseconds timeout) {
    return evaluate_in_window_impl(label, script, timeout);
}

Status Shell::print_window_to_pdf(std::string_view label, const std::string& output_path,
                                  std::chrono::milliseconds timeout) {
    spdlog::info("printing window {} to PDF", label);
    return print_window_to_pdf_impl(label, output_path, timeout);
}

Status Shell::set_app_menu(const AppMenu& menu) { return set_app_menu_impl(menu); }

void Shell::follow_theme(ThemeChoice theme) { follow_theme_impl(theme); }

void Shell::exit(int code) {
    // Logged before delegating, so the request is on record even if the backend call does not
    // return.
    spdlog::info("exit requested with code {}", code);
    exit_impl(code);
}

void Shell::restart() {
    spdlog::info("restart requested");
    restart_impl();
}

AppError Shell::no_windows() { return AppError::io("The headless program has no windows or screens"); }

std::vector<std::string> Shell::window_labels() { return window_labels_impl(); }
Result<WindowInfo> Shell::window_info(std::string_view label) { return window_info_impl(label); }
Result<std::vector<MonitorInfo>> Shell::monitors() { return monitors_impl(); }
Result<std::optional<MonitorInfo>> Shell::monitor_of_window(std::string_view label) {
    return monitor_of_window_impl(label);
}
Result<std::pair<int, int>> Shell::cursor_position() { return cursor_position_impl(); }
Status Shell::toggle_maximize(std::string_view label) { return toggle_maximize_impl(label); }
Status Shell::toggle_devtools(std::string_view label) { return toggle_devtools_impl(label); }

void Shell::emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) {
    if (!named(event)) return;
    // The checks of `emit` are repeated because the default `emit_to_impl` goes straight to
    // `emit_impl`, which does not make them.
    if (!json::within_depth(payload)) {
        spdlog::warn("refusing to emit {}: {}", event, json::depth_error_text());
        return;
    }
    emit_to_impl(label, event, payload);
}

// Only emptiness is checked here; holding to `max_pixels` is left to the backend.
Result<RgbaImage> Shell::decode_image(const std::vector<std::uint8_t>& bytes, std::uint64_t max_pixels) {
    if (bytes.empty()) return fail(AppError::io("The image holds no bytes"));
    return decode_image_impl(bytes, max_pixels);
}

Status Shell::set_page_menu(std::optional<std::string> window, const std::vector<PageMenuItem>& items) {
    return set_page_menu_impl(window, items);
}

Status Shell::popup_page_menu(std::string_view window, const std::vector<PageMenuItem>& items,
                              std::optional<std::pair<int, int>> at) {
    return popup_page_menu_impl(window, items, at);
}

// The return type has no room for an error, so having no windows shows as an empty list, unlike
// the calls below that fail.
std::vector<std::string> Shell::window_labels_impl() { return {}; }
Result<WindowInfo> Shell::window_info_impl(std::string_view) { return fail(no_windows()); }
Result<std::vector<MonitorInfo>> Shell::monitors_impl() { return fail(no_windows()); }
Result<std::optional<MonitorInfo>> Shell::monitor_of_window_impl(std::string_view) { return fail(no_windows()); }
Result<std::pair<int, int>> Shell::cursor_position_impl() { return fail(no_windows()); }
Status Shell::toggle_maximize_impl(std::string_view) { return fail(no_windows()); }
Status Shell::toggle_devtools_impl(std::string_view) { return fail(no_windows()); }
void Shell::follow_theme_impl(ThemeChoice) {}
// Drops the label, so a backend that does not override this sends the event just as `emit` would.
void Shell::emit_to_impl(std::string_view, std::string_view event, const nlohmann::ordered_json& payload) {
    emit_impl(event, payload);
}
// Empty input has already failed in `decode_image` with its own error, so this one answers calls
// that did bring bytes.
Result<RgbaImage> Shell::decode_image_impl(const std::vector<std::uint8_t>&, std::uint64_t) {
    return fail(AppError::io("Images are decoded by the window program only"));
}
Status Shell::set_page_menu_impl(const std::optional<std::string>&, const std::vector<PageMenuItem>&) {
    return fail(no_windows());
}
Status Shell::popup_page_menu_impl(std::string_view, const std::vector<PageMenuItem>&,
                                   std::optional<std::pair<int, int>>) {
    return fail(no_windows());
}

}  // namespace ondrel
