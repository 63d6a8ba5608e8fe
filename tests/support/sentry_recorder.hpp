#pragma once
// A crash-report client for tests: envelopes go to memory instead of the network.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "services/sentry/client.hpp"
#include "services/sentry/envelope.hpp"

namespace ondrel::testing {

class RecordedEnvelopes {
public:
    void add(std::string e) {
        const std::lock_guard lock(mutex_);
        envelopes_.push_back(std::move(e));
    }
    std::vector<std::string> all() const {
        const std::lock_guard lock(mutex_);
        return envelopes_;
    }
    // The event payloads of every envelope recorded so far.
    std::vector<sentry::Json> events() const {
        std::vector<sentry::Json> out;
        for (const auto& text : all()) {
            const auto envelope = sentry::parse_envelope(text);
            if (!envelope) continue;
            for (const auto& item : envelope->items) {
                if (item.type() == "event") out.push_back(sentry::Json::parse(item.payload));
            }
        }
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> envelopes_;
};

class RecordingTransport final : public sentry::Transport {
public:
    explicit RecordingTransport(std::shared_ptr<RecordedEnvelopes> into) : into_(std::move(into)) {}
    void send(const std::string& envelope) override { into_->add(envelope); }

private:
    std::shared_ptr<RecordedEnvelopes> into_;
};

// Makes a recording client current for the life of the object.
class RecordingClient {
public:
    explicit RecordingClient(sentry::ClientOptions options = {})
        : recorded_(std::make_shared<RecordedEnvelopes>()),
          client_(
              std::make_shared<sentry::Client>(std::move(options), std::make_unique<RecordingTransport>(recorded_))),
          guard_(client_) {}

    sentry::Client& client() { return *client_; }
    // Everything captured so far, once the queue has handed it over.
    std::vector<sentry::Json> events() {
        client_->flush(std::chrono::seconds(30));
        return recorded_->events();
    }
    std::vector<std::string> envelopes() {
        client_->flush(std::chrono::seconds(30));
        return recorded_->all();
    }

private:
    std::shared_ptr<RecordedEnvelopes> recorded_;
    std::shared_ptr<sentry::Client> client_;
    sentry::ClientGuard guard_;
};

}  // namespace ondrel::testing
