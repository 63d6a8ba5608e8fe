#include "services/sentry/client.hpp"

#include <cstdlib>
#include <exception>
#include <mutex>
#include <random>

#include <spdlog/spdlog.h>

#include "services/sentry/dsn.hpp"
#include "services/sentry/envelope.hpp"
#include "services/sentry/event_defaults.hpp"
#include "services/sentry/scope.hpp"
#include "services/sentry/scrub_event.hpp"
#include "services/sentry/terminate_capture.hpp"

#ifndef ONDREL_SENTRY_DSN
#define ONDREL_SENTRY_DSN ""
#endif

namespace ondrel::sentry {

namespace {

std::mutex g_current_mutex;
std::shared_ptr<Client> g_current;

bool sampled_out(double rate) {
    if (rate >= 1.0) return false;
    thread_local std::mt19937_64 rng{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng) >= rate;
}

void set_missing(Json& event, const char* name, const Json& value) {
    if (!event.contains(name)) event[name] = value;
}

// Adds the members of `from` that `into` lacks; the event's own values win.
void merge_missing(Json& event, const char* name, const Json& from) {
    if (from.empty()) return;
    Json& into = event[name];
    if (!into.is_object()) into = Json::object();
    for (const auto& [key, value] : from.items()) {
        if (!into.contains(key)) into[key] = value;
    }
}

Json breadcrumb_list(const Json& event) {
    const auto it = event.find("breadcrumbs");
    if (it == event.end()) return Json::array();
    if (it->is_array()) return *it;
    if (it->is_object()) {
        const auto values = it->find("values");
        if (values != it->end() && values->is_array()) return *values;
    }
    return Json::array();
}

}  // namespace

Client::Client(ClientOptions options, std::unique_ptr<Transport> transport)
    : options_(std::move(options)), base_contexts_(machine_contexts()), breadcrumbs_(options_.max_breadcrumbs) {
    if (!options_.before_send) options_.before_send = scrub_event;
    if (!options_.before_breadcrumb) options_.before_breadcrumb = scrub_breadcrumb;
    if (transport) queue_ = std::make_unique<SendQueue>(std::move(transport), options_.queue_capacity);
}

void Client::complete(Json& event) const {
    set_missing(event, "event_id", new_event_id());
    set_missing(event, "timestamp", timestamp_now());
    set_missing(event, "platform", "native");
    set_missing(event, "level", "error");
    set_missing(event, "release", options_.release);
    set_missing(event, "environment", options_.environment);
    set_missing(event, "sdk", Json{{"name", "ondrel-native"}, {"version", "1.1.0"}});
    merge_missing(event, "contexts", base_contexts_);
    const Scope& scope = current_scope();
    merge_missing(event, "tags", scope.tags);
    merge_missing(event, "extra", scope.extra);

    Json crumbs = breadcrumb_list(event);
    for (auto& c : breadcrumbs_.snapshot()) crumbs.push_back(std::move(c));
    if (crumbs.size() > options_.max_breadcrumbs) {
        crumbs.erase(crumbs.begin(),
                     crumbs.begin() + static_cast<std::ptrdiff_t>(crumbs.size() - options_.max_breadcrumbs));
    }
    if (!crumbs.empty()) {
        event["breadcrumbs"] = Json{{"values", std::move(crumbs)}};
    } else {
        event.erase("breadcrumbs");
    }
}

std::string Client::capture_event(Json event) {
    if (!is_active() || sampled_out(options_.sample_rate)) return {};
    try {
        if (!event.is_object()) return {};
        complete(event);
        event = options_.before_send(std::move(event));
        const auto id = event.value("event_id", std::string());
        return queue_->push(event_envelope(event, rfc3339_now())) ? id : std::string();
    } catch (const std::exception& e) {
        spdlog::warn("crash report not captured: {}", e.what());
    }
    return {};
}

void Client::add_breadcrumb(Json crumb) {
    if (!is_active()) return;
    try {
        if (!crumb.is_object()) return;
        set_missing(crumb, "timestamp", timestamp_now());
        breadcrumbs_.add(options_.before_breadcrumb(std::move(crumb)));
    } catch (const std::exception& e) {
        spdlog::warn("breadcrumb not recorded: {}", e.what());
    }
}

void Client::send_envelope(std::string envelope) {
    if (is_active()) queue_->push(std::move(envelope));
}

bool Client::flush(std::chrono::milliseconds timeout) { return !is_active() || queue_->flush(timeout); }

std::shared_ptr<Client> current_client() {
    const std::lock_guard lock(g_current_mutex);
    return g_current;
}

ClientGuard::ClientGuard(std::shared_ptr<Client> client) : client_(std::move(client)) {
    const std::lock_guard lock(g_current_mutex);
    g_current = client_;
}

ClientGuard::~ClientGuard() {
    client_->flush(std::chrono::seconds(2));
    const std::lock_guard lock(g_current_mutex);
    if (g_current == client_) g_current = nullptr;
}

std::unique_ptr<ClientGuard> telemetry_init(const ClientOptions& options) {
    const auto dsn = parse_dsn(options.dsn);
    if (!dsn && !options.dsn.empty()) spdlog::warn("crash reporting is off: the DSN setting does not parse");
    auto client = std::make_shared<Client>(options, dsn ? make_http_transport(*dsn) : nullptr);
    install_terminate_capture();
    return std::make_unique<ClientGuard>(std::move(client));
}

std::string configured_dsn() {
    if (const char* env = std::getenv("ONDREL_SENTRY_DSN"); env != nullptr) return env;
    return ONDREL_SENTRY_DSN;
}

}  // namespace ondrel::sentry
