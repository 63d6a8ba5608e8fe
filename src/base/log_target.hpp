#pragma once
// Log records that carry the writing module's target (the logger name), through the default sinks.

#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

namespace ondrel {

void log_to(std::string_view target, spdlog::level::level_enum level, const std::string& text);

inline void log_debug(std::string_view target, const std::string& text) { log_to(target, spdlog::level::debug, text); }
inline void log_info(std::string_view target, const std::string& text) { log_to(target, spdlog::level::info, text); }
inline void log_warn(std::string_view target, const std::string& text) { log_to(target, spdlog::level::warn, text); }
inline void log_error(std::string_view target, const std::string& text) { log_to(target, spdlog::level::err, text); }

}  // namespace ondrel
