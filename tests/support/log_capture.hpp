#pragma once
// Replaces the default logger for the life of the object with one that records every record
// (target, level, text) at the given level.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

namespace ondrel::testing {

struct LogRecord {
    std::string target;
    spdlog::level::level_enum level;
    std::string text;
};

class LogCapture {
public:
    explicit LogCapture(spdlog::level::level_enum level = spdlog::level::debug);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const;
    // Texts of the records at `level` (all levels when omitted).
    std::vector<std::string> texts() const;
    std::vector<std::string> texts(spdlog::level::level_enum level) const;
    void clear();

    struct State;

private:
    std::shared_ptr<State> state_;
    std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace ondrel::testing
