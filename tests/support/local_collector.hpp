#pragma once
// A tiny HTTP server on 127.0.0.1 that records what crash-report clients post to it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ondrel::testing {

struct CollectedRequest {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

class LocalCollector {
public:
    LocalCollector();  // listens on an ephemeral loopback port
    ~LocalCollector();
    LocalCollector(const LocalCollector&) = delete;
    LocalCollector& operator=(const LocalCollector&) = delete;

    int port() const { return port_; }
    // A DSN of this collector for project 42.
    std::string dsn() const { return "http://testkey@127.0.0.1:" + std::to_string(port_) + "/42"; }

    // Waits for the n-th request (1-based) to arrive.
    std::optional<CollectedRequest> wait_for(std::size_t n, std::chrono::seconds timeout = std::chrono::seconds(60));
    std::vector<CollectedRequest> requests() const;

private:
    void serve();
    void handle(int fd);

    std::atomic<bool> stopping_{false};
    int listen_fd_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<CollectedRequest> requests_;
    std::thread thread_;
};

// A loopback port with nothing listening on it.
int closed_loopback_port();

}  // namespace ondrel::testing
