#pragma once
// The shell without a display: events and answers as JSON lines, dialogs answered from a queue.

#include <condition_variable>
#include <deque>
#include <istream>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/shell/shell.hpp"

namespace ondrel {

class HeadlessShell final : public Shell {
public:
    explicit HeadlessShell(std::ostream& out) : out_(out) {}

    bool is_headless() const override { return true; }

    // Queues the answer of the next dialog; nullopt answers "closed".
    void queue_dialog_answer(std::optional<std::vector<std::string>> answer);
    // No more answers will come: a dialog with an empty queue is closed.
    void close_dialog_queue();

    void write_line(const nlohmann::ordered_json& line);

    std::optional<int> exit_code() const;
    const AppMenu& menu() const { return menu_; }

protected:
    void emit_impl(std::string_view event, const nlohmann::ordered_json& payload) override;
    std::optional<std::vector<std::string>> show_dialog_impl(DialogKind kind, const DialogOptions& options) override;
    // A message box takes the next scripted answer: a cancel closes it, any other answer confirms it.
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
    void exit_impl(int code) override;
    void restart_impl() override;

private:
    void write_text(std::string text);

    std::ostream& out_;
    std::mutex out_mutex_;

    mutable std::mutex mutex_;
    std::condition_variable dialog_cv_;
    std::deque<std::optional<std::vector<std::string>>> dialog_answers_;
    bool dialog_queue_closed_ = false;
    std::set<std::string, std::less<>> windows_{"main"};
    std::optional<int> exit_code_;
    std::string clipboard_;
    AppMenu menu_;
};

}  // namespace ondrel
