#pragma once
// The one HTTP client of the program, on libcurl: TLS verified against the system store, HTTP/2 where
// the server offers it, proxies from the environment, pooled connections shared by the requests of one
// client. Everything that goes over HTTP is sent through it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::http {

enum class ErrorKind {
    Builder,  // the request could not be built; nothing was sent
    Request,  // no response head: connect, TLS, time limit
    Body,     // the head arrived but the body could not be read
    Decode,   // the body is not what the caller expected
};

struct HttpError {
    ErrorKind kind;
    std::optional<std::string> url;
    // libcurl's account of a transfer that failed ("Failed to connect to … : Connection refused");
    // empty when nothing was sent.
    std::string reason = {};
    bool stalled = false;  // ended by the stall limit

    // "error sending request for url (https://…)"
    std::string describe() const;
    // libcurl's reason when it gave one, else `describe()`.
    std::string explain() const { return reason.empty() ? describe() : reason; }
};

struct Header {
    std::string name;
    std::string value;
    bool operator==(const Header&) const = default;
};

// A request body read piece by piece, so a large file never sits whole in memory.
struct BodySource {
    std::uint64_t size = 0;
    // Fills up to `capacity` bytes; returns the count (0 at the end) or nullopt on a read failure.
    std::function<std::optional<std::size_t>(char* buffer, std::size_t capacity)> read;
};

// How long a request may take. A stall limit ends a transfer in which not one byte moved, either way,
// for `stall_time`, however long the whole transfer takes (checked about once a second while idle).
struct Limits {
    std::optional<std::chrono::milliseconds> total;
    std::optional<std::chrono::milliseconds> stall_time;
    std::chrono::milliseconds connect = std::chrono::seconds(30);
};

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;  // sent in this order
    std::optional<std::string> body;
    std::optional<BodySource> stream;  // used instead of `body` when set
    std::optional<Limits> limits;      // the client's own when unset
    // Sent as the User-Agent when set. A pointer to the caller's text, so that the program carries that text
    // once, as it stands in the file (an update's test rewrites it there; a copy may be built into code).
    const char* user_agent = nullptr;
    // Redirects followed, to http or https only. A request that carries credentials is never
    // redirected (they would go wherever the redirect points): it fails before anything is sent.
    int max_redirects = 0;
    // Takes the body piece by piece instead of `Response::body`; returning false ends the transfer,
    // which then counts as a body that broke off.
    std::function<bool(std::string_view piece)> on_body = {};
};

struct Response {
    long status = 0;
    std::vector<Header> headers;
    std::string body;
    bool body_complete = true;  // false when the body broke off after the head
    std::optional<HttpError> body_error;
};

class Client {
public:
    explicit Client(Limits limits);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends once, never retried. A status outside 2xx is still a response.
    std::expected<Response, HttpError> send(const Request& request) const;

private:
    struct Shared;
    Limits limits_;
    std::unique_ptr<Shared> shared_;
};

// What ended a sent request short: its error, the error of a body that broke off, or nothing.
inline const HttpError* failure_of(const std::expected<Response, HttpError>& sent) {
    if (!sent) return &sent.error();
    return sent->body_error ? &*sent->body_error : nullptr;
}

// True for a byte that a header value must not hold (0-8, 10-31, 127; the tab is allowed).
bool is_forbidden_header_byte(unsigned char c);

// Checks a URL as the client would before sending: absolute, http or https, with a host.
std::optional<HttpError> check_url(std::string_view url);
// An Authorization or apikey header.
bool carries_credentials(const std::vector<Header>& headers);
// http:// to a host other than this machine (localhost, 127.0.0.0/8, ::1).
bool is_plain_http_to_remote_host(std::string_view url);

}  // namespace ondrel::http
