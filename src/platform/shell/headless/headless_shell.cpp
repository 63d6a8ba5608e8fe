#include "platform/shell/headless/headless_shell.hpp"

#include <spdlog/spdlog.h>

#include "base/json/append_dump.hpp"
#include "base/json/self_written.hpp"

namespace ondrel {

namespace {
AppError no_display() { return AppError::file_system("not available without a display"); }
// Held event lines beyond this are written at once.
constexpr std::size_t kHeldBytes = 256 * 1024;
}  // namespace

HeadlessShell::HeadlessShell(std::ostream& out, std::chrono::milliseconds event_linger)
    : out_(out), event_linger_(event_linger) {
    if (event_linger_.count() > 0) writer_ = std::thread([this] { write_held_after_linger(); });
}

HeadlessShell::~HeadlessShell() {
    {
        std::lock_guard lock(held_mutex_);
        stopping_ = true;
    }
    held_cv_.notify_all();
    if (writer_.joinable()) writer_.join();
    // The stream is touched only for lines still held, so a shell holding none may end after its stream.
    std::unique_lock lock(held_mutex_);
    if (held_.empty()) return;
    write_out(lock);
}

void HeadlessShell::flush() {
    std::unique_lock lock(held_mutex_);
    write_out(lock);
}

void HeadlessShell::write_out(std::unique_lock<std::mutex>& held, std::string_view line) {
    {
        std::lock_guard out(out_mutex_);
        writing_.swap(held_);  // both keep their room, so a busy run allocates no new buffers
        held.unlock();
        out_.write(writing_.data(), static_cast<std::streamsize>(writing_.size()));
        out_.write(line.data(), static_cast<std::streamsize>(line.size()));
        out_.flush();
        writing_.clear();
    }
    held.lock();
}

void HeadlessShell::write_held_after_linger() {
    std::unique_lock lock(held_mutex_);
    for (;;) {
        held_cv_.wait(lock, [this] { return stopping_ || !held_.empty(); });
        if (stopping_) return;
        // Lines that come meanwhile join the same write; an answer may have taken them out already.
        held_cv_.wait_for(lock, event_linger_, [this] { return stopping_ || held_.empty(); });
        if (!held_.empty()) write_out(lock);
    }
}

void HeadlessShell::queue_dialog_answer(std::optional<std::vector<std::string>> answer) {
    {
        std::lock_guard lock(mutex_);
        dialog_answers_.push_back(std::move(answer));
    }
    dialog_cv_.notify_all();
}

void HeadlessShell::close_dialog_queue() {
    {
        std::lock_guard lock(mutex_);
        dialog_queue_closed_ = true;
    }
    dialog_cv_.notify_all();
}

namespace {
// Room for a usual event line, so that it is written into one allocation.
constexpr std::size_t kLineRoom = 256;

}  // namespace

void HeadlessShell::write_line(const nlohmann::ordered_json& line) {
    std::string text;
    json::append_dump(text, line, false);
    write_line_text(std::move(text));
}

void HeadlessShell::write_line_text(std::string line) {
    if (line.empty() || line.back() != '\n') line += '\n';
    std::unique_lock lock(held_mutex_);
    write_out(lock, line);
}

std::optional<int> HeadlessShell::exit_code() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
}

template <class WritePayload>
void HeadlessShell::emit_line(std::string_view event, WritePayload&& payload_into) {
    // The line {"event":…,"payload":…} written as its parts, so the payload is not copied into it.
    const auto line_into = [&](std::string& out) {
        out += "{\"event\":";
        json::append_string(out, event, false);
        out += ",\"payload\":";
        payload_into(out);
        out += "}\n";
    };
    std::unique_lock lock(held_mutex_);
    if (!writer_.joinable() || stopping_) {
        std::string text;
        text.reserve(kLineRoom);
        line_into(text);
        write_out(lock, text);
        return;
    }
    // Straight after the lines held: nothing is allocated for a line of its own.
    const bool was_empty = held_.empty();
    const std::size_t before = held_.size();
    try {
        line_into(held_);
    } catch (...) {
        held_.resize(before);
        throw;
    }
    if (held_.size() >= kHeldBytes) {
        // Written by the line's own thread: a reader that does not keep up slows the events down.
        write_out(lock);
    } else if (was_empty) {
        held_cv_.notify_one();
    }
}

void HeadlessShell::emit_impl(std::string_view event, const nlohmann::ordered_json& payload) {
    emit_line(event, [&](std::string& text) { json::append_dump(text, payload, false); });
}

void HeadlessShell::emit_written_impl(std::string_view event, const json::SelfWritten& payload) {
    emit_line(event, [&](std::string& text) { payload.append_json(text, false); });
}

std::optional<std::vector<std::string>> HeadlessShell::show_dialog_impl(DialogKind /*kind*/,
                                                                        const DialogOptions& /*options*/) {
    std::unique_lock lock(mutex_);
    // A scripted answer may still be on its way on the input; wait for it until the input ends.
    dialog_cv_.wait(lock, [this] { return !dialog_answers_.empty() || dialog_queue_closed_; });
    if (dialog_answers_.empty()) return std::nullopt;
    auto answer = std::move(dialog_answers_.front());
    dialog_answers_.pop_front();
    return answer;
}

bool HeadlessShell::show_message_impl(const MessageDialogOptions& options) {
    return show_dialog_impl(DialogKind::PickFiles, DialogOptions{options.title, {}, {}, options.parent_window})
        .has_value();
}

Result<std::string> HeadlessShell::read_clipboard_text_impl() {
    std::lock_guard lock(mutex_);
    return clipboard_;
}

Status HeadlessShell::write_clipboard_text_impl(std::string_view text) {
    std::lock_guard lock(mutex_);
    clipboard_ = std::string(text);
    return {};
}

bool HeadlessShell::has_window_impl(std::string_view label) {
    std::lock_guard lock(mutex_);
    return windows_.contains(label);
}

Status HeadlessShell::create_window_impl(const WindowOptions& options) {
    std::lock_guard lock(mutex_);
    windows_.insert(options.label);
    return {};
}

Status HeadlessShell::close_window_impl(std::string_view label) {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(label);
    if (it != windows_.end()) windows_.erase(it);
    return {};
}

Result<nlohmann::ordered_json> HeadlessShell::evaluate_in_window_impl(std::string_view, const std::string&,
                                                                      std::chrono::milliseconds) {
    return fail(no_display());
}

Status HeadlessShell::print_window_to_pdf_impl(std::string_view, const std::string&, std::chrono::milliseconds) {
    return fail(no_display());
}

Status HeadlessShell::set_app_menu_impl(const AppMenu& menu) {
    menu_ = menu;
    return {};
}

void HeadlessShell::exit_impl(int code) {
    std::lock_guard lock(mutex_);
    if (!exit_code_) exit_code_ = code;
}

void HeadlessShell::restart_impl() { spdlog::warn("restart is not available without a display"); }

}  // namespace ondrel
