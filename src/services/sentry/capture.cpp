#include "services/sentry/capture.hpp"

#include <spdlog/spdlog.h>

namespace ondrel {

// The crash-report client is not wired yet: decisions are logged so failures stay visible.
bool should_report(const AppError& error) {
    switch (error.kind()) {
        case AppErrorKind::Serialization:
        case AppErrorKind::Upload:
        case AppErrorKind::Database:
            return true;
        default:
            return false;
    }
}

void capture_app_error(const AppError& error, const CaptureContext& context) {
    if (!should_report(error)) return;
    spdlog::warn("[{}] {} failed: {}", context.command, context.operation, error.display());
}

void capture_unexpected_exception(std::string_view type, std::string_view what, const CaptureContext& context) {
    spdlog::error("[{}] unexpected {}: {}", context.command, type, what);
}

}  // namespace ondrel
