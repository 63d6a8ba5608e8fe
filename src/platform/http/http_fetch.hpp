#pragma once
// Plain GET requests over http or https (redirects only to those), bounded in size and time, sent
// through the platform's HTTP client.

#include <chrono>
#include <cstddef>
#include <string>

#include "base/app_error.hpp"

namespace ondrel {

struct FetchLimits {
    std::size_t max_bytes = 1 << 20;
    std::chrono::seconds timeout{30};
    // Fails once no byte has arrived for this long (zero: only the timeout bounds the wait).
    std::chrono::seconds stall{0};
};

struct FetchedText {
    long status = 0;
    std::string body;
};

// A transport failure is a Network error "fetch failed: <reason>"; any status is answered.
Result<FetchedText> http_get(const std::string& url, const FetchLimits& limits);

// A stall is a Network error "fetch failed: nothing was received for <n> s".
// Streams the body into the open file `fd`. Fails unless the status is 2xx and the body arrived whole
// (a short body against its announced length counts as a failure).
Status http_download(const std::string& url, int fd, const FetchLimits& limits);

}  // namespace ondrel
