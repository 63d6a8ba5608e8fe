/*
 * Swaps spdlog's default logger for one whose sink appends records to a mutex-guarded vector, and
 * puts the earlier logger back on destruction. The sink and the capture share that state through a
 * shared_ptr, so a logger handle kept elsewhere can still log after the capture is gone. Readers
 * work on copies taken under the lock.
 */
#include "support/log_capture.hpp"

#include <spdlog/sinks/base_sink.h>

namespace ondrel::testing {

struct LogCapture::State {
    std::mutex mutex;
    std::vector<LogRecord> records;
};

namespace {
class RecordingSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit RecordingSink(std::shared_ptr<LogCapture::State> state) : state_(std::move(state)) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override {}

private:
    std::shared_ptr<LogCapture::State> state_;
};

void RecordingSink::sink_it_(const spdlog::details::log_msg& msg) {
    // base_sink holds its own mutex here, but records() and clear() do not take that one; this
    // lock keeps them apart from a logging thread.
    std::lock_guard lock(state_->mutex);
    // The views in msg last no longer than the call, so both texts are copied.
    state_->records.push_back({std::string(msg.logger_name.data(), msg.logger_name.size()), msg.level,
                               std::string(msg.payload.data(), msg.payload.size())});
}
}  // namespace

LogCapture::LogCapture(spdlog::level::level_enum level) : state_(std::make_shared<State>()) {
    previous_ = spdlog::default_logger();
    auto logger = std::make_shared<spdlog::logger>("test", std::make_shared<RecordingSink>(state_));
    logger->set_level(level);
    spdlog::set_default_logger(logger);
}

// Restores whatever logger the constructor found, so nested captures must end innermost first.
LogCapture::~LogCapture() { spdlog::set_default_logger(previous_); }

std::vector<LogRecord> LogCapture::records() const {
    std::lock_guard lock(state_->mutex);
    return state_->records;
}

std::vector<std::string> LogCapture::texts() const {
    std::vector<std::string> out;
    for (const auto& r : records()) out.push_back(r.text);
    return out;
}

std::vector<std::string> LogCapture::texts(spdlog::level::level_enum level) const {
    std::vector<std::string> out;
    for (const auto& r : records()) {
        if (r.level == level) out.push_back(r.text);
    }
    return out;
}

void LogCapture::clear() {
    std::lock_guard lock(state_->mutex);
    state_->records.clear();
}

}  // namespace ondrel::testing
