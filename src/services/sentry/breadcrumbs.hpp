#pragma once
// The trail of breadcrumbs carried by every event: the newest ones, the oldest dropped first.

#include <cstddef>
#include <deque>
#include <mutex>

#include <nlohmann/json.hpp>

namespace ondrel::sentry {

using Json = nlohmann::ordered_json;

class BreadcrumbRing {
public:
    explicit BreadcrumbRing(std::size_t capacity) : capacity_(capacity) {}

    void add(Json crumb);
    // Oldest first.
    Json snapshot() const;

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<Json> crumbs_;
};

}  // namespace ondrel::sentry
