#pragma once
// One logging facade with three targets: a console stream, the log file "ondrel.log", and the page.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace ondrel {

struct LoggingTargets {
    bool console_to_stderr = false;  // headless keeps stdout for its protocol
    std::filesystem::path log_dir;   // the file "ondrel.log" goes here
    // Forwards one record to the page; may be empty.
    std::function<void(std::string_view level, std::string_view message)> to_page;
};

void init_logging(const LoggingTargets& targets);

// Connects the page target once the shell exists.
void set_page_log_target(std::function<void(std::string_view level, std::string_view message)> to_page);

}  // namespace ondrel
