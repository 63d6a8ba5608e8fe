#pragma once
// The shell without a display: events and answers as JSON lines, dialogs answered from a queue.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <istream>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/shell.hpp"

namespace ondrel {

class HeadlessShell final : public Shell {
public:
    // Every line is written at once when `event_linger` is zero. Otherwise event lines are held back for
    // at most that long, so that the events of a busy run leave in a few large writes; an answer line
    // takes every held line out before it, in order.
    explicit HeadlessShell(std::ostream& out, std::chrono::milliseconds event_linger = std::chrono::milliseconds(0));
    ~HeadlessShell() override;
    HeadlessShell(const HeadlessShell&) = delete;
    HeadlessShell& operator=(const HeadlessShell&) = delete;

    bool is_headless() const override { return true; }

    // Queues the answer of the next dialog; nullopt answers "closed".
    void queue_dialog_answer(std::optional<std::vector<std::string>> answer);
    // No more answers will come: a dialog with an empty queue is closed.
    void close_dialog_queue();

    void write_line(const nlohmann::ordered_json& line);
    // A line whose JSON text is written already, with or without its line end (a text that ends its line
    // itself is not copied to grow by one byte).
    void write_line_text(std::string line);
    // Writes the event lines held back.
    void flush();

    std::optional<int> exit_code() const;
    const AppMenu& menu() const { return menu_; }

protected:
    void emit_impl(std::string_view event, const nlohmann::ordered_json& payload) override;
    void emit_written_impl(std::string_view event, const json::SelfWritten& payload) override;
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
    // An event line with the payload's text written by `payload_into`.
    template <class WritePayload>
    void emit_line(std::string_view event, WritePayload&& payload_into);
    // Writes the held lines and then `line`, with `held` (a lock of held_mutex_) given back for the time
    // of the write, so that events go on being held meanwhile; returns with it taken again.
    void write_out(std::unique_lock<std::mutex>& held, std::string_view line = {});
    void write_held_after_linger();

    std::ostream& out_;
    // Event lines not written yet, and the thread that writes them once the linger has passed.
    std::mutex held_mutex_;
    std::string held_;
    // The stream and the lines being written. Taken while held_mutex_ is held, so that lines leave in the
    // order they were held, and never the other way round.
    std::mutex out_mutex_;
    std::string writing_;
    std::chrono::milliseconds event_linger_;
    std::condition_variable held_cv_;
    bool stopping_ = false;
    std::thread writer_;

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
