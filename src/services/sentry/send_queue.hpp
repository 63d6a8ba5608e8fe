#pragma once
// A bounded queue of envelopes with one sending thread, so capturing never waits for the network.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "services/sentry/transport.hpp"

namespace ondrel::sentry {

class SendQueue {
public:
    SendQueue(std::unique_ptr<Transport> transport, std::size_t capacity);
    // Stops taking envelopes; a send still under way is not waited for.
    ~SendQueue();
    SendQueue(const SendQueue&) = delete;
    SendQueue& operator=(const SendQueue&) = delete;

    // Never waits for delivery; a full queue drops the envelope and returns false.
    bool push(std::string envelope);
    // Waits up to `timeout` until everything queued so far has been handed to the transport.
    bool flush(std::chrono::milliseconds timeout);
    std::size_t dropped() const;

private:
    struct State;
    std::shared_ptr<State> state_;  // shared with the sending thread, which may outlive the queue
};

}  // namespace ondrel::sentry
