/*
 * Accepts connections on a loopback port and serves each on a thread of its own. accept_loop()
 * notes the socket and starts serve(), which reads a request through Reader, stores a copy, asks
 * the current script for an answer, sends it and goes on with the next request on the same
 * connection. mutex_ guards the script and the lists that callers, acceptor and workers share.
 */
#include "support/recording_http_server.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ondrel::testing {

namespace {

// Keeps what recv delivered beyond the piece asked for, since one read may hold several lines, or
// a head and part of a body. nullopt means that the connection ended or failed before the piece
// was complete.
class Reader {
public:
    explicit Reader(int fd) : fd_(fd) {}
    std::optional<std::string> line() {
        for (;;) {
            const auto pos = buf_.find("\r\n");
            if (pos != std::string::npos) {
                auto out = buf_.substr(0, pos);
                buf_.erase(0, pos + 2);
                return out;
            }
            if (!fill()) return std::nullopt;
        }
    }
    std::optional<std::string> bytes(std::size_t n) {
        while (buf_.size() < n) {
            if (!fill()) return std::nullopt;
        }
        auto out = buf_.substr(0, n);
        buf_.erase(0, n);
        return out;
    }

private:
    bool fill() {
        char tmp[65536];
        const ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
        if (n <= 0) return false;
        buf_.append(tmp, static_cast<std::size_t>(n));
        return true;
    }
    int fd_;
    std::string buf_;
};

void send_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // With MSG_NOSIGNAL a client that has gone gives an error here instead of a SIGPIPE, which
        // would end the test process. send may take only part of the data, hence the loop.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string RecordedRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        // The lengths must be equal first: strncasecmp alone would let a header "Content" match
        // the name "Content-Length".
        if (k.size() == name.size() && strncasecmp(k.data(), name.data(), k.size()) == 0) return v;
    }
    return "";
}

RecordingHttpServer::RecordingHttpServer(Script script) : script_(std::move(script)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so servers running side by side do not collide;
    // getsockname below tells which one it was.
    addr.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("bind");
    if (::listen(listen_fd_, 64) != 0) throw std::runtime_error("listen");
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

// The order matters. The shutdown wakes the blocked accept, and once the acceptor is joined no
// connection or worker can be added. Shutting down the connections then ends blocked recv calls,
// so the workers can be joined. Descriptors are closed last, so that no number is reused while a
// thread still works with it.
RecordingHttpServer::~RecordingHttpServer() {
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        for (const int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& w : workers_) w.join();
    for (const int fd : connections_) ::close(fd);
    ::close(listen_fd_);
}

std::string RecordingHttpServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void RecordingHttpServer::set_script(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
}

std::vector<RecordedRequest> RecordingHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RecordingHttpServer::accept_loop() {
    while (!stopping_) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (stopping_) return;
            continue;
        }
        std::lock_guard lock(mutex_);
        connections_.push_back(fd);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

void RecordingHttpServer::serve(int fd) {
    Reader in(fd);
    for (;;) {
        auto request_line = in.line();
        if (!request_line) break;
        RecordedRequest req;
        const auto sp1 = request_line->find(' ');
        const auto sp2 = request_line->rfind(' ');
        // With a single space both positions are the same, and the line is refused. "GET /a
        // HTTP/1.1" gives 3 and 6, so the target is the 2 characters from position 4, "/a".
        if (sp1 == std::string::npos || sp2 <= sp1) break;
        req.method = request_line->substr(0, sp1);
        req.target = request_line->substr(sp1 + 1, sp2 - sp1 - 1);
        bool broken = false;
        for (;;) {
            auto h = in.line();
            if (!h) {
                broken = true;
                break;
            }
            if (h->empty()) break;
            const auto colon = h->find(':');
            std::string value = colon == std::string::npos ? "" : h->substr(colon + 1);
            // For an empty or blank value the search gives npos; min turns that into the full
            // length, and the whole value is erased.
            value.erase(0, std::min(value.find_first_not_of(" \t"), value.size()));
            req.headers.emplace_back(h->substr(0, colon), value);
        }
        if (broken) break;
        if (!req.header("Content-Length").empty()) {
            auto body = in.bytes(std::stoull(req.header("Content-Length")));
            if (!body) break;
            req.body = *body;
        } else if (strcasecmp(req.header("Transfer-Encoding").c_str(), "chunked") == 0) {
            for (;;) {
                auto size_line = in.line();
                if (!size_line) return;
                const auto size = std::stoull(*size_line, nullptr, 16);
                // Each chunk is followed by CRLF, so 2 bytes more are read and left out of the
                // body: size line "5" reads 7 bytes and keeps 5.
                auto chunk = in.bytes(size + 2);
                if (!chunk) return;
                if (size == 0) break;
                req.body += chunk->substr(0, size);
            }
        }

        const int now = ++in_flight_;
        int seen = max_in_flight_.load();
        // A failed exchange loads the current maximum into seen, so the loop ends once this worker
        // has stored its count or another has stored one at least as high.
        while (now > seen && !max_in_flight_.compare_exchange_weak(seen, now)) {
        }
        Script script;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(req);
            // Copied under the lock but called outside it, so a script may block, or call
            // requests() or set_script(), without a deadlock.
            script = script_;
        }
        ScriptedResponse res = script ? script(req) : ScriptedResponse{};
        if (res.delay.count() > 0) std::this_thread::sleep_for(res.delay);
        std::string head = "HTTP/1.1 " + std::to_string(res.status) + " " + res.reason + "\r\n";
        for (const auto& [k, v] : res.headers) head += k + ": " + v + "\r\n";
        head += "Content-Length: " + std::to_string(res.body.size()) + "\r\n\r\n";
        // Counted down before sending: a client that answers at once with its next request must
        // not find this one still counted.
        --in_flight_;
        if (res.cut_body || res.stall_body) {
            // The head announces the full length: for a body of 10 bytes it says 10, and 5 follow.
            send_all(fd, head + res.body.substr(0, res.body.size() / 2));
            // Held open without a byte more until the client (or the server's end) closes it.
            char discard[4096];
            while (res.stall_body && ::recv(fd, discard, sizeof discard, 0) > 0) {
            }
            break;
        }
        send_all(fd, head + res.body);
    }
    ::shutdown(fd, SHUT_RDWR);
}

}  // namespace ondrel::testing
