#include "services/sentry/client.hpp"

#include <cstdlib>

#ifndef ONDREL_SENTRY_DSN
#define ONDREL_SENTRY_DSN ""
#endif

namespace ondrel::sentry {

std::unique_ptr<ClientGuard> telemetry_init(const ClientOptions& /*options*/) {
    return std::make_unique<ClientGuard>();
}

std::string configured_dsn() {
    if (const char* env = std::getenv("ONDREL_SENTRY_DSN"); env != nullptr) return env;
    return ONDREL_SENTRY_DSN;
}

}  // namespace ondrel::sentry
