#include "services/sentry/capture.hpp"

#include <exception>

#include <spdlog/spdlog.h>

#include "services/sentry/client.hpp"
#include "services/sentry/scope.hpp"

namespace ondrel {

namespace {

// Only A-Z are folded: other letters, full-width ones included, stay as they are.
std::string fold_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool contains_any(const std::string& text, std::initializer_list<std::string_view> needles) {
    for (const auto n : needles) {
        if (text.find(n) != std::string::npos) return true;
    }
    return false;
}

// The four fixed tags, then the command's own tags and extras; later names replace earlier ones.
void fill_scope(sentry::Scope& scope, const CaptureContext& context) {
    scope.set_tag("feature", context.feature);
    scope.set_tag(context.feature + "_action", context.operation);
    scope.set_tag("command", context.command);
    scope.set_tag("surface", std::string(kNativeSurface));
    for (const auto& [name, value] : context.tags) scope.set_tag(name, value);
    for (const auto& [name, value] : context.extras) scope.set_extra(name, value);
}

sentry::Json exception_event(std::string_view type, std::string_view value, const sentry::Json& mechanism) {
    sentry::Json exception = {{"type", type}, {"value", value}};
    if (!mechanism.is_null()) exception["mechanism"] = mechanism;
    return {{"level", "error"}, {"exception", {{"values", sentry::Json::array({exception})}}}};
}

void capture_in_scope(const CaptureContext& context, sentry::Json event) {
    try {
        const auto client = sentry::current_client();
        if (!client || !client->is_active()) return;
        sentry::PushedScope pushed;
        fill_scope(pushed.scope(), context);
        client->capture_event(std::move(event));
    } catch (const std::exception& e) {
        spdlog::warn("failure of {} not reported: {}", context.command, e.what());
    }
}

}  // namespace

bool should_report(const AppError& error) {
    switch (error.kind()) {
        case AppErrorKind::Io:
            return !contains_any(fold_ascii(error.message()), {"not found", "no such file", "entity not found"});
        case AppErrorKind::FileSystem:
            return !contains_any(fold_ascii(error.message()),
                                 {"no such file", "cannot find the file", "entity not found", "(os error 2)"});
        case AppErrorKind::Serialization:
        case AppErrorKind::Upload:
        case AppErrorKind::Database: return true;
        case AppErrorKind::PathValidation:
        case AppErrorKind::PathOutsideGrant:
        case AppErrorKind::PlanValidation:
        case AppErrorKind::Network:
        case AppErrorKind::StorageNotFound: return false;
    }
    return false;
}

void capture_app_error(const AppError& error, const CaptureContext& context) {
    if (!should_report(error)) return;
    capture_in_scope(context, exception_event(error.variant_name(), error.display(), nullptr));
}

void capture_unexpected_exception(std::string_view type, std::string_view what, const CaptureContext& context) {
    spdlog::error("{} failed unexpectedly: {}", context.command, type);
    capture_in_scope(context, exception_event(type, what, {{"type", "panic"}, {"handled", false}}));
}

}  // namespace ondrel
