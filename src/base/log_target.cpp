#include "base/log_target.hpp"
#include "base/log_enabled.hpp"

namespace ondrel {

void log_to(std::string_view target, spdlog::level::level_enum level, const std::string& text) {
    const auto base = spdlog::default_logger();
    if (!base || !base->should_log(level)) return;
    // A logger per record: cheap, and the record keeps its own target while sharing the configured sinks.
    spdlog::logger logger(std::string(target), base->sinks().begin(), base->sinks().end());
    logger.set_level(level);
    logger.log(level, "{}", text);
    if (level >= base->flush_level()) logger.flush();
}

bool log_enabled(spdlog::level::level_enum level) {
    const auto base = spdlog::default_logger();
    return base && base->should_log(level);
}

}  // namespace ondrel
