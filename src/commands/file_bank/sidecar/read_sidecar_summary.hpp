#pragma once
// The classification and schema version of a stored sidecar, as the upload reports them.

#include <optional>
#include <string>
#include <string_view>

#include "services/sidecar_store/store.hpp"

namespace ondrel {

struct StoredSidecarSummary {
    std::optional<std::string> classification;
    std::optional<std::string> schema_version;
};

// None when the store has no JSON document for the key, it cannot be read, or it is not one JSON value.
std::optional<StoredSidecarSummary> read_sidecar_summary(const sidecar::SidecarStore& store,
                                                         std::string_view content_key);

// A summary is current when its schema version is the one its (known) classification has today.
bool is_current_sidecar(const std::optional<StoredSidecarSummary>& summary);

}  // namespace ondrel
