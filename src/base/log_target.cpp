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
    // The logger is set once at the start: its raw pointer spares a shared count taken and given back on
    // every ask, which hot paths make once a step.
    const spdlog::logger* base = spdlog::default_logger_raw();
    return base != nullptr && base->should_log(level);
}

}  // namespace ondrel
