#pragma once
// The sidecar store slot (opened on first use) and the retention setting.

#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "base/app_error.hpp"
#include "base/app_paths.hpp"
#include "platform/runtime/clock.hpp"
#include "services/sidecar_store/retention.hpp"
#include "services/sidecar_store/store.hpp"

namespace ondrel {

// Holds the process's one opened store. A failed open leaves it empty, and the next use tries again.
class SidecarRegistry {
public:
    // The opened store, opening it under `<data dir>/sidecars` first when needed. Callers that
    // arrive during an open wait for it and get the same store.
    Result<sidecar::SidecarStore> load(const AppPaths& paths, Clock& clock);
    bool is_open() const;

private:
    mutable std::mutex mutex_;
    std::optional<sidecar::SidecarStore> store_;
};

// The last accepted retention text; empty (read as Never) until the page applies a valid one.
class SidecarCachePolicy {
public:
    // Replaces the text with its trimmed form only when it parses; otherwise nothing changes.
    void set(std::string_view text);
    sidecar::SidecarRetention read() const;
    std::string text() const;

private:
    mutable std::shared_mutex mutex_;
    std::string text_;
};

}  // namespace ondrel
