#pragma once
// Reporting of failed commands to the crash-report client.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/app_error.hpp"

namespace ondrel {

struct CaptureContext {
    std::string feature;    // "pdf", "chat", "file-bank" or "organize"
    std::string operation;  // kebab-case
    std::string command;
    std::vector<std::pair<std::string, std::string>> tags;
    std::vector<std::pair<std::string, nlohmann::ordered_json>> extras;
};

// Whether an error of this kind and message is unexpected enough to report.
bool should_report(const AppError& error);

// Reports the error under the context when `should_report` says so; never changes the error.
void capture_app_error(const AppError& error, const CaptureContext& context);

// A command body that threw instead of returning an error.
void capture_unexpected_exception(std::string_view type, std::string_view what, const CaptureContext& context);

}  // namespace ondrel
