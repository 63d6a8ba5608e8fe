#pragma once
// The crash-report client of the process.

#include <cstddef>
#include <memory>
#include <string>

namespace ondrel::sentry {

struct ClientOptions {
    std::string dsn;  // empty or unparsable: the client stays inactive
    std::string release = "ondrel-desktop@1.1.0";
    std::string environment = "production";
    double sample_rate = 1.0;
    std::size_t max_breadcrumbs = 100;
};

// Keeps the client alive while held.
class ClientGuard {
public:
    virtual ~ClientGuard() = default;
};

std::unique_ptr<ClientGuard> telemetry_init(const ClientOptions& options);

// The DSN of this build: the environment variable ONDREL_SENTRY_DSN when set, else the build setting.
std::string configured_dsn();

}  // namespace ondrel::sentry
