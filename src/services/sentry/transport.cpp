#include "services/sentry/transport.hpp"

#include <curl/curl.h>

#include <mutex>

#include <spdlog/spdlog.h>

namespace ondrel::sentry {

namespace {

size_t discard_body(char*, size_t size, size_t count, void*) { return size * count; }

class HttpTransport final : public Transport {
public:
    explicit HttpTransport(const Dsn& dsn)
        : url_(dsn.envelope_url()), auth_("X-Sentry-Auth: " + dsn.auth_header(kClientName)) {
        static std::once_flag curl_ready;
        std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    }

    void send(const std::string& envelope) override {
        const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
        if (!curl) return;
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-sentry-envelope");
        headers = curl_slist_append(headers, auth_.c_str());
        const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers, &curl_slist_free_all);
        curl_easy_setopt(curl.get(), CURLOPT_URL, url_.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, header_list.get());
        curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, envelope.data());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));
        curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, 5000L);
        curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, 15000L);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &discard_body);
        const CURLcode rc = curl_easy_perform(curl.get());
        long status = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
        // The report itself is never logged: it may hold what scrubbing missed.
        if (rc != CURLE_OK) {
            spdlog::warn("crash report not delivered: {}", curl_easy_strerror(rc));
        } else if (status >= 300) {
            spdlog::warn("crash report refused with HTTP status {}", status);
        }
    }

private:
    std::string url_;
    std::string auth_;
};

}  // namespace

std::unique_ptr<Transport> make_http_transport(const Dsn& dsn) { return std::make_unique<HttpTransport>(dsn); }

}  // namespace ondrel::sentry
