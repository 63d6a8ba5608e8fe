#pragma once
// Delivery of serialised envelopes to the crash-report service.

#include <memory>
#include <string>

#include "services/sentry/dsn.hpp"

namespace ondrel::sentry {

inline constexpr const char* kClientName = "ondrel-native/1.1.0";

class Transport {
public:
    virtual ~Transport() = default;
    // Blocks until delivered or given up; failures are logged, never thrown.
    virtual void send(const std::string& envelope) = 0;
};

// POSTs each envelope to the DSN's envelope endpoint (proxies from the usual environment variables,
// the system's certificate store).
std::unique_ptr<Transport> make_http_transport(const Dsn& dsn);

}  // namespace ondrel::sentry
