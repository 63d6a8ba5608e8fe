/*
 * Posts an empty JSON object to the backend's orchestrator function and answers null. The base
 * address comes from the environment, and without one the command ends early, with no request
 * sent. A request that gets no response fails the command, while a response with an error status
 * is logged as a warning and still counts as done.
 */
#include "commands/file_bank/file_bank_commands.hpp"

#include <cstdlib>

#include <spdlog/spdlog.h>

#include "base/text/lossy_path.hpp"
#include "platform/http/client.hpp"
#include "platform/http/status_text.hpp"
#include "services/supabase/client.hpp"

namespace ondrel {

namespace {

// Limit on the total time of the request, since the command waits for the response.
constexpr std::chrono::seconds kOrchestratorLimit{30};

// Set and valid UTF-8; the empty text counts as set.
std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !text::is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace

Result<Json> invoke_orchestrator(CommandInvocation& call) {
    const auto publishable_key = call.arg<std::string>("publishableKey");
    const auto auth_token = call.arg<std::string>("authToken");

    // A name that is unset or not valid UTF-8 passes the turn to the second one.
    auto base = env_text("VITE_SUPABASE_URL");
    if (!base) base = env_text("SUPABASE_URL");
    if (!base) {
        spdlog::debug("[invoke_orchestrator] Skipping: VITE_SUPABASE_URL/SUPABASE_URL not set");
        return Json(nullptr);
    }
    while (!base->empty() && base->back() == '/') base->pop_back();

    http::Limits limits;
    limits.total = kOrchestratorLimit;
    const http::Client client(limits);
    http::Request request;
    request.method = "POST";
    // Trailing slashes are gone from the base by now, so exactly one slash stands before
    // `functions`, however the variable was written.
    request.url = *base + "/functions/v1/orchestrator";
    request.headers = {{"Content-Type", "application/json"},
                       {"apikey", publishable_key},
                       {"Authorization", "Bearer " + auth_token}};
    request.body = "{}";
    const auto response = client.send(request);
    if (!response) return fail(http_error_to_app_error(response.error()));
    if (response->status >= 200 && response->status <= 299) {
        spdlog::debug("[invoke_orchestrator] Succeeded with status {}", http::status_text(response->status));
    } else {
        // With `body_error` set, the log line carries the status and no body text.
        const std::string_view body = response->body_error ? std::string_view() : std::string_view(response->body);
        spdlog::warn("[invoke_orchestrator] Failed with status {}: {}", http::status_text(response->status), body);
    }
    return Json(nullptr);
}

}  // namespace ondrel
