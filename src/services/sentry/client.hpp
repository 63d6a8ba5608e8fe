#pragma once
// The crash-report client of the process.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "services/sentry/breadcrumbs.hpp"
#include "services/sentry/send_queue.hpp"
#include "services/sentry/transport.hpp"

namespace ondrel::sentry {

using Json = nlohmann::ordered_json;
using Hook = std::function<Json(Json)>;

struct ClientOptions {
    std::string dsn;  // empty or unparsable: the client stays inactive
    std::string release = "ondrel-desktop@1.1.0";
    std::string environment = "production";
    double sample_rate = 1.0;
    std::size_t max_breadcrumbs = 100;
    std::size_t queue_capacity = 64;
    Hook before_send;        // empty: the event scrubber
    Hook before_breadcrumb;  // empty: the breadcrumb scrubber
};

class Client {
public:
    // Without a transport the client is inactive: nothing is recorded or sent.
    Client(ClientOptions options, std::unique_ptr<Transport> transport);

    bool is_active() const { return queue_ != nullptr; }

    // Completes the event from the client's options, this thread's scope and the breadcrumb trail,
    // cleans it and queues it. Returns its event id, or "" when nothing was queued. Never throws.
    std::string capture_event(Json event);
    // Cleans and records one breadcrumb. Never throws.
    void add_breadcrumb(Json crumb);
    // Queues an envelope as it is, past both hooks.
    void send_envelope(std::string envelope);
    // Waits up to `timeout` for everything queued to be handed to the transport.
    bool flush(std::chrono::milliseconds timeout);

private:
    void complete(Json& event) const;

    ClientOptions options_;
    Json base_contexts_;
    BreadcrumbRing breadcrumbs_;
    std::unique_ptr<SendQueue> queue_;
};

// The client that captures of this process go to; null before start-up or after the guard is gone.
std::shared_ptr<Client> current_client();

// Keeps a client current while held; on release it flushes briefly and unbinds.
class ClientGuard {
public:
    explicit ClientGuard(std::shared_ptr<Client> client);
    virtual ~ClientGuard();
    ClientGuard(const ClientGuard&) = delete;
    ClientGuard& operator=(const ClientGuard&) = delete;

private:
    std::shared_ptr<Client> client_;
};

// Starts the client of the process from the options (an HTTP transport to the DSN) and installs the
// capture of uncaught exceptions.
std::unique_ptr<ClientGuard> telemetry_init(const ClientOptions& options);

// The DSN of this build: the environment variable ONDREL_SENTRY_DSN when set, else the build setting.
std::string configured_dsn();

}  // namespace ondrel::sentry
