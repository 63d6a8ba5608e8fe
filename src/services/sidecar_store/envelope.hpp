#pragma once
// The sidecar's JSON envelope (bot.json) and the summary the store derives from its bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/app_error.hpp"
#include "base/json/strict_reader.hpp"

namespace ondrel::sidecar {

// Trees inside the envelope keep their keys sorted by UTF-8 bytes, as they are written.
using SortedJson = nlohmann::json;

struct SidecarEnvelope {
    std::uint32_t version = 1;
    std::optional<std::string> schema_version;
    std::optional<std::string> classification;
    std::optional<double> confidence;
    std::optional<std::string> reasoning;
    std::optional<SortedJson> parsed_json;
    std::optional<SortedJson> metadata;

    bool operator==(const SidecarEnvelope&) const = default;
};

struct SidecarSummary {
    std::optional<std::string> classification;
    std::optional<std::string> schema_version;
    std::uint64_t version = 1;

    bool operator==(const SidecarSummary&) const = default;
};

// "v1" for the known document kinds, compared byte for byte; none otherwise.
std::optional<std::string> schema_version_for(const std::optional<std::string>& classification);

// Compact bot.json text: members in declaration order, absent ones left out, a non-finite confidence
// written as null, nested object keys sorted.
std::string serialize_envelope(const SidecarEnvelope& envelope);

// The field step of the envelope parser; throws json::ReadError with the reader's message.
SidecarEnvelope sidecar_envelope_from_json(const json::Json& value);

// Checks `version` and reads the envelope; every failure is a PathValidation error.
Result<SidecarEnvelope> parse_sidecar_envelope(const json::Json& tree);

// Never fails: bytes that are not JSON give no classification, no schema version and version 1.
SidecarSummary parse_sidecar_summary(std::string_view bytes);

// A tree with its object keys in sorted order.
SortedJson to_sorted_json(const json::Json& value);

}  // namespace ondrel::sidecar
