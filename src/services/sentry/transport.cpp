/*
 * Sends serialised reports by HTTP POST and turns each outcome into at most one log line. The
 * endpoint URL and auth header are worked out once from the DSN in the constructor and reused by
 * every send, together with one client that limits connecting to 5 seconds and the whole exchange
 * to 15.
 */
#include "services/sentry/transport.hpp"

#include <spdlog/spdlog.h>

#include "platform/http/client.hpp"

namespace ondrel::sentry {

namespace {

class HttpTransport final : public Transport {
public:
    explicit HttpTransport(const Dsn& dsn)
        : url_(dsn.envelope_url()),
          auth_(dsn.auth_header(kClientName)),
          client_(http::Limits{
              .total = std::chrono::seconds(15), .stall_time = std::nullopt, .connect = std::chrono::seconds(5)}) {}

    void send(const std::string& envelope) override {
        http::Request request;
        request.method = "POST";
        request.url = url_;
        request.headers = {{"Content-Type", "application/x-sentry-envelope"}, {"X-Sentry-Auth", auth_}};
        request.body = envelope;
        // The answer's body is not read: only whether the report arrived.
        request.on_body = [](std::string_view) { return true; };
        // The status may be read only once failure_of has found no transport error. Any status
        // from 300 up counts as refused, redirects included.
        const auto sent = client_.send(request);
        const http::HttpError* failure = http::failure_of(sent);
        // The report itself is never logged: it may hold what scrubbing missed.
        if (failure != nullptr) {
            spdlog::warn("crash report not delivered: {}", failure->explain());
        } else if (sent->status >= 300) {
            spdlog::warn("crash report refused with HTTP status {}", sent->status);
        }
    }

private:
    std::string url_;
    std::string auth_;
    http::Client client_;
};

}  // namespace

std::unique_ptr<Transport> make_http_transport(const Dsn& dsn) { return std::make_unique<HttpTransport>(dsn); }

}  // namespace ondrel::sentry
