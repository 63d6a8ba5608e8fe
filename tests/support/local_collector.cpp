/*
 * A small HTTP server on loopback that records what it is sent. One thread accepts connections and
 * handles them one at a time, answering each complete request with an empty JSON object. The
 * requests are shared with the test's thread under a mutex, and a condition variable wakes whoever
 * waits for them.
 */
#include "support/local_collector.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace ondrel::testing {

namespace {

// Binding to port 0 lets the kernel pick a free port, which getsockname then reads back for the
// caller.
int bound_loopback_socket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

LocalCollector::LocalCollector() {
    listen_fd_ = bound_loopback_socket(port_);
    if (::listen(listen_fd_, 16) != 0) throw std::runtime_error("listen failed");
    // The socket already listens here, so a client may connect before the thread first polls.
    thread_ = std::thread([this] { serve(); });
}

LocalCollector::~LocalCollector() {
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    // The descriptor is closed only after the join, so the thread cannot poll a number that has
    // been reused. A request still being read can delay this, as handle does not look at the stop
    // flag.
    thread_.join();
    ::close(listen_fd_);
}

void LocalCollector::serve() {
    while (!stopping_) {
        pollfd p{listen_fd_, POLLIN, 0};
        // The 100 ms limit makes an idle loop look at the stop flag regularly.
        if (::poll(&p, 1, 100) < 0) return;
        if (stopping_ || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
        if ((p.revents & POLLIN) == 0) continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        handle(fd);
        ::close(fd);
    }
}

// Reads one request, replies and records it. A peer that closes early or stays silent for 10
// seconds gets no reply and leaves no record.
void LocalCollector::handle(int fd) {
    std::string data;
    char buf[65536];
    std::size_t header_end = std::string::npos;
    std::size_t body_length = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) return;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return;
        data.append(buf, static_cast<std::size_t>(n));
        if (header_end == std::string::npos) {
            header_end = data.find("\r\n\r\n");
            if (header_end == std::string::npos) continue;
            // Lowering keeps every offset, so the position found also holds in the original data.
            // The 15 skips "content-length:", and stoul passes over the space after it.
            const auto cl = lower(data.substr(0, header_end)).find("content-length:");
            if (cl != std::string::npos) body_length = std::stoul(data.substr(cl + 15));
        }
        // The 4 is the blank line's "\r\n\r\n": with headers ending at 100 and a body of 20, 124
        // bytes are needed.
        if (data.size() >= header_end + 4 + body_length) break;
    }
    CollectedRequest req;
    std::size_t line_end = data.find("\r\n");
    const std::string request_line = data.substr(0, line_end);
    const auto sp1 = request_line.find(' ');
    const auto sp2 = request_line.find(' ', sp1 + 1);
    req.method = request_line.substr(0, sp1);
    req.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    // The last header's line end is at header_end itself, so the next position is past it and the
    // loop stops.
    for (std::size_t pos = line_end + 2; pos < header_end;) {
        const std::size_t end = data.find("\r\n", pos);
        const std::string line = data.substr(pos, end - pos);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            req.headers[lower(line.substr(0, colon))] = value;
        }
        pos = end + 2;
    }
    req.body = data.substr(header_end + 4, body_length);
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    (void)::write(fd, reply.data(), reply.size());
    {
        // The reply has already gone out, so a client can have its answer before the request shows
        // up here; tests should use wait_for.
        const std::lock_guard lock(mutex_);
        requests_.push_back(std::move(req));
    }
    arrived_.notify_all();
}

std::optional<CollectedRequest> LocalCollector::wait_for(std::size_t n, std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    // Counts from 1 and includes requests that came before the call, so n must be at least 1.
    if (!arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= n; })) return std::nullopt;
    return requests_[n - 1];
}

std::vector<CollectedRequest> LocalCollector::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

int closed_loopback_port() {
    int port = 0;
    const int fd = bound_loopback_socket(port);
    ::close(fd);  // bound but never listening: connections are refused
    return port;
}

}  // namespace ondrel::testing
