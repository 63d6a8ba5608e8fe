/*
 * Sends one blocking HTTP request through libcurl and gathers the answer. send() checks the URL,
 * the header bytes and the use of credentials, then sets up an easy handle whose callbacks share
 * one Transfer: on_header collects the head, on_body stores the body or passes it to the caller's
 * sink, on_read feeds an upload and on_progress watches for stalls. Whether the head was complete
 * when curl failed decides between an error and a response marked as cut short. Connections, DNS
 * answers and TLS sessions are kept per Client in Shared.
 */
#include "platform/http/client.hpp"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <curl/curl.h>

namespace ondrel::http {

namespace {

std::once_flag g_global_init;

// Every Client constructor comes through here; call_once makes concurrent first clients wait until
// the one global setup has finished.
void ensure_global_init() {
    std::call_once(g_global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlStringDeleter {
    void operator()(char* s) const { curl_free(s); }
};

// State of one send() call. It lives on that call's stack and curl holds raw pointers to it, so it
// must stay in place until the transfer ends.
struct Transfer {
    const Request* request = nullptr;
    Response response;
    bool head_done = false;
    int head_status = 0;
    bool source_failed = false;
    // Stall watch: the bytes moved so far and when that count last changed.
    std::optional<std::chrono::milliseconds> stall_time;
    // Starts at -1 so that the first progress call, even with 0 bytes moved, counts as a change
    // and restarts the clock.
    curl_off_t moved = -1;
    std::chrono::steady_clock::time_point last_move;
    bool stalled = false;
};

// Compares the sum of both directions with the last one seen, so an upload alone keeps the
// transfer alive. With a stall_time of 30 s, a sum that stays at 5000 for 30 s returns 1, which
// makes curl abort. Installed only when stall_time is set, hence the unchecked dereference.
int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto& t = *static_cast<Transfer*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (dlnow + ulnow != t.moved) {
        t.moved = dlnow + ulnow;
        t.last_move = now;
        return 0;
    }
    if (now - t.last_move < *t.stall_time) return 0;
    t.stalled = true;
    return 1;
}

// curl calls this once for each complete header line, and takes a return value other than n as a
// failure.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // A new status line (after 100 Continue or a redirect) starts the head afresh.
        t.response.headers.clear();
        t.head_done = false;
        const auto space = line.find(' ');
        // "HTTP/1.1 204 No Content" yields 204 from the three characters after the first space; a
        // line without a space yields 0.
        t.head_status = space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
        return n;
    }
    if (line.empty()) {
        // The head of a redirect about to be followed is not the answer's.
        const bool followed = t.request->max_redirects > 0 && t.head_status / 100 == 3 &&
                              std::ranges::any_of(t.response.headers, [](const Header& h) {
                                  return strcasecmp(h.name.c_str(), "Location") == 0;
                              });
        // With redirects allowed, a 302 with Location leaves head_done false, so a failure on the
        // next hop is reported as a failed request and not as a broken body. A 3xx without
        // Location is itself the answer.
        t.head_done = !followed;
        return n;
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        auto value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        // Repeated names stay separate entries in order of arrival. A line without a colon is
        // dropped.
        t.response.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
    }
    return n;
}

// A sink that returns false makes this return 0, which curl treats as a write error and stops on;
// send() then hands back a response with body_complete false. With a sink, response.body stays
// empty.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    t.head_done = true;
    if (t.request->on_body) return t.request->on_body(std::string_view(data, n)) ? n : 0;
    t.response.body.append(data, n);
    return n;
}

// A read of 0 bytes tells curl that the upload has ended, so a failed source must abort instead of
// looking like a short one.
std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const auto got = t.request->stream->read(buffer, size * count);
    if (!got) {
        t.source_failed = true;
        return CURL_READFUNC_ABORT;
    }
    return *got;
}

bool has_forbidden_url_byte(std::string_view url) {
    // Unsigned matters here: as a signed char, a byte from 0x80 up would be negative and be
    // refused by the first comparison.
    for (const unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f) return true;
    }
    return false;
}

}  // namespace

std::string HttpError::describe() const {
    std::string text;
    switch (kind) {
        case ErrorKind::Builder: text = "builder error"; break;
        case ErrorKind::Request: text = "error sending request"; break;
        case ErrorKind::Body: text = "request or response body error"; break;
        case ErrorKind::Decode: text = "error decoding response body"; break;
    }
    if (url) text += " for url (" + *url + ")";
    return text;
}

// Line breaks are among the refused bytes, since one inside a value would begin another header
// line. Tab and bytes from 0x80 up pass.
bool is_forbidden_header_byte(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }

// Returns nullopt for a usable URL. Text that cannot be parsed gives an error without the URL,
// while a parsed one with the wrong scheme or no host gives an error that names it.
std::optional<HttpError> check_url(std::string_view url) {
    if (has_forbidden_url_byte(url)) return HttpError{ErrorKind::Builder, std::nullopt};
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    const std::string text(url);
    // The flag lets curl parse schemes it does not support, so that these reach the scheme test
    // below.
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return HttpError{ErrorKind::Builder, std::nullopt};
    }
    char* raw_scheme = nullptr;
    char* raw_host = nullptr;
    curl_url_get(handle.get(), CURLUPART_SCHEME, &raw_scheme, 0);
    curl_url_get(handle.get(), CURLUPART_HOST, &raw_host, 0);
    // A part that curl could not supply leaves its pointer null, which the tests below count as
    // missing.
    std::unique_ptr<char, CurlStringDeleter> scheme(raw_scheme), host(raw_host);
    const bool web = scheme && (std::strcmp(scheme.get(), "http") == 0 || std::strcmp(scheme.get(), "https") == 0);
    if (!web || !host || *host == '\0') return HttpError{ErrorKind::Builder, text};
    return std::nullopt;
}

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

// Looks at names only, so a listed header with an empty value counts too.
bool carries_credentials(const std::vector<Header>& headers) {
    for (const auto& h : headers) {
        if (equals_ignoring_case(h.name, "authorization") || equals_ignoring_case(h.name, "apikey")) return true;
    }
    return false;
}

bool is_plain_http_to_remote_host(std::string_view url) {
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    const std::string text(url);
    // An unparsable URL gives false, so callers need check_url first, as send() does.
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return false;
    char* raw_scheme = nullptr;
    char* raw_host = nullptr;
    curl_url_get(handle.get(), CURLUPART_SCHEME, &raw_scheme, 0);
    curl_url_get(handle.get(), CURLUPART_HOST, &raw_host, 0);
    std::unique_ptr<char, CurlStringDeleter> scheme(raw_scheme), host(raw_host);
    if (!scheme || std::strcmp(scheme.get(), "http") != 0 || !host) return false;
    const std::string_view h = host.get();
    const bool loopback = equals_ignoring_case(h, "localhost") || h.starts_with("127.") || h == "[::1]" || h == "::1";
    return !loopback;
}

// One connection pool per client, shared between its concurrent requests under locks.
struct Client::Shared {
    CURLSH* share = nullptr;
    // One mutex for each kind of shared data, so work on the DNS cache does not wait for the
    // connection pool.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    Shared() {
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
        // curl keeps this address for the lock callbacks, so the object must not move; Client
        // holds it by unique_ptr.
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    // Runs before the members are destroyed, so the mutexes still exist if curl locks during
    // cleanup.
    ~Shared() { curl_share_cleanup(share); }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].unlock();
    }
};

Client::Client(Limits limits) : limits_(limits) {
    // The global setup has to come before the first other curl call, which is the share handle
    // made next.
    ensure_global_init();
    shared_ = std::make_unique<Shared>();
}

Client::~Client() = default;

std::expected<Response, HttpError> Client::send(const Request& request) const {
    if (auto bad = check_url(request.url)) return std::unexpected(*bad);
    // A key or access token never travels unencrypted beyond this machine.
    if (carries_credentials(request.headers) &&
        (is_plain_http_to_remote_host(request.url) || request.max_redirects > 0)) {
        // Redirects are refused along with credentials because the address a redirect leads to is
        // unknown when the URL is checked.
        return std::unexpected(HttpError{ErrorKind::Builder, request.url});
    }
    for (const auto& h : request.headers) {
        for (const unsigned char c : h.name) {
            // A colon would end the name early and turn the rest into part of the value.
            if (c <= 0x20 || c == 0x7f || c == ':') return std::unexpected(HttpError{ErrorKind::Builder, std::nullopt});
        }
        for (const unsigned char c : h.value) {
            if (is_forbidden_header_byte(c)) return std::unexpected(HttpError{ErrorKind::Builder, std::nullopt});
        }
    }

    std::unique_ptr<CURL, CurlDeleter> easy(curl_easy_init());
    if (!easy) return std::unexpected(HttpError{ErrorKind::Builder, std::nullopt});
    CURL* h = easy.get();
    Transfer t;
    t.request = &request;

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    auto add_header = [&](const std::string& line) {
        // Append returns the head of the list, usually the one passed in, so ownership is released
        // first; otherwise reset would free the list just extended.
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    };
    for (const auto& hd : request.headers) {
        // "Name;" is curl's way to send a header with an empty value.
        add_header(hd.value.empty() ? hd.name + ";" : hd.name + ": " + hd.value);
    }
    // curl adds these on its own for uploads; the request sends only what it names.
    if (request.stream || request.body) add_header("Expect:");
    if (request.body && request.method == "POST") {
        bool has_type = false;
        for (const auto& hd : request.headers) has_type |= strcasecmp(hd.name.c_str(), "Content-Type") == 0;
        // A name with a colon and nothing after it removes the form content type that curl gives a
        // POST by default.
        if (!has_type) add_header("Content-Type:");
    }

    // A request's own limits replace the client's as a whole; fields it leaves unset are not
    // filled in from limits_.
    const Limits& limits = request.limits ? *request.limits : limits_;
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_SHARE, shared_->share);
    // Keeps curl from using signals for timeouts, which do not suit a process with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // HTTP/2 is offered over TLS only; plain http stays with HTTP/1.1.
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    if (request.max_redirects > 0) {
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(request.max_redirects));
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    } else {
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    }
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    if (limits.total) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total->count()));
    if (limits.stall_time) {
        t.stall_time = limits.stall_time;
        t.last_move = std::chrono::steady_clock::now();
        // curl leaves the progress callback off unless this is set to 0.
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    }
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);

    if (request.stream) {
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &on_read);
        curl_easy_setopt(h, CURLOPT_READDATA, &t);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.stream->size));
        // UPLOAD alone would send PUT; this puts the caller's method in its place.
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.body) {
        // curl does not copy these bytes, so request.body must outlive the transfer. The explicit
        // size lets the body contain zero bytes.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method == "HEAD") {
        // Set this way, curl knows that no body follows; HEAD as a custom method would leave it
        // waiting for one.
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    t.response.status = status;
    if (code != CURLE_OK) {
        // The buffer was zeroed, so an empty one means curl wrote no details and the general text
        // for the code is used.
        HttpError failure{ErrorKind::Request, request.url, error[0] != '\0' ? error : curl_easy_strerror(code),
                          t.stalled};
        // A refused connection ends here as an error. A 200 whose connection drops halfway through
        // the body goes on, and the caller gets the status, headers and partial body with the
        // failure in body_error.
        if (!t.head_done || status == 0) return std::unexpected(std::move(failure));
        failure.kind = ErrorKind::Body;
        t.response.body_complete = false;
        t.response.body_error = std::move(failure);
    }
    return std::move(t.response);
}

}  // namespace ondrel::http
