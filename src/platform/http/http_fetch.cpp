#include "platform/http/http_fetch.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

#include <curl/curl.h>

namespace ondrel {

namespace {

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

struct Sink {
    std::size_t max_bytes = 0;
    std::size_t received = 0;
    bool too_large = false;
    std::string* text = nullptr;  // or
    int fd = -1;
    int write_errno = 0;
};

// The time of the last byte received; curl asks about once a second while nothing arrives.
struct StallWatch {
    std::chrono::steady_clock::duration limit{};
    std::chrono::steady_clock::time_point last_progress = std::chrono::steady_clock::now();
    curl_off_t received = -1;
    bool stalled = false;
};

int on_progress(void* user, curl_off_t, curl_off_t now_received, curl_off_t, curl_off_t) {
    auto* watch = static_cast<StallWatch*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (now_received != watch->received) {
        watch->received = now_received;
        watch->last_progress = now;
        return 0;
    }
    if (now - watch->last_progress < watch->limit) return 0;
    watch->stalled = true;
    return 1;
}

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    if (sink->received + n > sink->max_bytes) {
        sink->too_large = true;
        return 0;
    }
    sink->received += n;
    if (sink->text != nullptr) {
        sink->text->append(data, n);
        return n;
    }
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(sink->fd, data + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            sink->write_errno = errno;
            return 0;
        }
        done += static_cast<std::size_t>(w);
    }
    return n;
}

Result<long> perform(const std::string& url, const FetchLimits& limits, Sink& sink) {
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) return fail(AppError::network("fetch failed: the HTTP client could not start"));
    char error[CURL_ERROR_SIZE] = {0};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(limits.timeout.count()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "ondrel-desktop/1.1.0");
    StallWatch watch;
    if (limits.stall.count() > 0) {
        watch.limit = limits.stall;
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &watch);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }
    const CURLcode rc = curl_easy_perform(c);
    if (watch.stalled) {
        return fail(AppError::network("fetch failed: nothing was received for " + std::to_string(limits.stall.count()) +
                                      " s"));
    }
    if (sink.too_large) return fail(AppError::network("fetch failed: the response is larger than allowed"));
    if (sink.write_errno != 0) return fail(AppError::from_errno(sink.write_errno));
    if (rc != CURLE_OK) {
        return fail(AppError::network(std::string("fetch failed: ") + (error[0] != '\0' ? error : curl_easy_strerror(rc))));
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

}  // namespace

Result<FetchedText> http_get(const std::string& url, const FetchLimits& limits) {
    FetchedText out;
    Sink sink;
    sink.max_bytes = limits.max_bytes;
    sink.text = &out.body;
    auto status = perform(url, limits, sink);
    if (!status) return fail(status.error());
    out.status = *status;
    return out;
}

Status http_download(const std::string& url, int fd, const FetchLimits& limits) {
    Sink sink;
    sink.max_bytes = limits.max_bytes;
    sink.fd = fd;
    auto status = perform(url, limits, sink);
    if (!status) return fail(status.error());
    if (*status < 200 || *status > 299) {
        return fail(AppError::network("Download failed with status " + std::to_string(*status)));
    }
    return {};
}

}  // namespace ondrel
