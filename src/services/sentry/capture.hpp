#pragma once
// Reporting of failed commands to the crash-report client.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/app_error.hpp"

namespace ondrel {

// The "surface" tag of the native side's reports (the page's own say "webview").
inline constexpr std::string_view kNativeSurface = "native";

// What a report of a failed command says about the call; built by the command wrapper.
struct CaptureContext {
    std::string feature;    // "pdf", "chat", "file-bank" or "organize"
    std::string operation;  // kebab-case
    std::string command;
    std::vector<std::pair<std::string, std::string>> tags;
    std::vector<std::pair<std::string, nlohmann::ordered_json>> extras;
};

// Whether an error of this kind and message is unexpected enough to report (expected failures such
// as validation errors, missing files and network failures are only answered).
bool should_report(const AppError& error);

// Reports the error under the context when `should_report` says so and the client is active; the
// context's tags and extras reach this one event only. Never changes the error, never throws.
void capture_app_error(const AppError& error, const CaptureContext& context);

// A command body that threw instead of returning an error.
void capture_unexpected_exception(std::string_view type, std::string_view what, const CaptureContext& context);

}  // namespace ondrel
