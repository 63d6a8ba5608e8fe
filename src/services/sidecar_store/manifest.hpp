#pragma once
// The manifest record of one stored content: its indented JSON form and its strict reader.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_error.hpp"

namespace ondrel::sidecar {

struct ManifestEntry {
    std::string content_hash;
    std::optional<std::string> classification;
    std::optional<std::string> schema_version;
    std::int64_t envelope_version = 1;
    bool has_json = false;
    bool has_md = false;
    std::string created_at;
    std::string updated_at;

    bool operator==(const ManifestEntry&) const = default;
};

// "{\n  \"content_hash\": …,\n  …\n}" with no line break after the closing brace; absent
// classification and schema version are left out.
std::string serialize_manifest_entry(const ManifestEntry& entry);

// Reads a whole manifest file. Errors are the reader's messages followed by " at line L column C":
// "missing field `x`", "duplicate field `x`", "trailing characters", type and syntax errors.
std::expected<ManifestEntry, std::string> parse_manifest_entry(std::string_view bytes);

}  // namespace ondrel::sidecar
