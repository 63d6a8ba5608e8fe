#pragma once
// One log line for an error event of the page: where it happened (feature and action tags), what was
// thrown or said, and at which level. Taken from the event after the event scrubber has cleaned it.

#include <string>

#include <spdlog/common.h>
#include <nlohmann/json.hpp>

namespace ondrel::sentry {

struct PageEventSummary {
    spdlog::level::level_enum level = spdlog::level::err;
    std::string text;  // cleaned for the log
};

PageEventSummary summarize_page_event(const nlohmann::ordered_json& event);

}  // namespace ondrel::sentry
