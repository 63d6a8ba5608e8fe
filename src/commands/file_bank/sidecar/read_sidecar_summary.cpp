/*
 * Reads the classification and schema version out of a stored sidecar and judges whether that
 * version is still the expected one. A field that is missing or has another type is left unset,
 * and is_current_sidecar() counts a summary without a version as not current.
 */
#include "commands/file_bank/sidecar/read_sidecar_summary.hpp"

#include "base/json/bounded.hpp"

#include "services/sidecar_store/envelope.hpp"

namespace ondrel {

std::optional<StoredSidecarSummary> read_sidecar_summary(const sidecar::SidecarStore& store,
                                                         std::string_view content_key) {
    const auto text = store.read_sidecar_json(content_key);
    if (!text || !text->has_value()) return std::nullopt;
    // Checked on the raw text, before the parser has to follow the nesting.
    if (!json::text_within_depth(**text)) return std::nullopt;
    const auto value = json::Json::parse(**text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    StoredSidecarSummary summary;
    // Valid JSON that is not an object, such as `[]`, gives an empty summary rather than none.
    if (!value.is_object()) return summary;
    if (const auto it = value.find("classification"); it != value.end() && it->is_string()) {
        summary.classification = it->get<std::string>();
    }
    if (const auto it = value.find("schemaVersion"); it != value.end() && it->is_string()) {
        // Reached when schemaVersion is absent or not a string: {"version": 1} yields "v1",
        // {"version": 2} leaves the version unset.
        summary.schema_version = it->get<std::string>();
    } else if (const auto v = value.find("version");
               v != value.end() && v->is_number_unsigned() && v->get<std::uint64_t>() == 1) {
        // The first envelope version had no schema version of its own.
        summary.schema_version = "v1";
    }
    return summary;
}

bool is_current_sidecar(const std::optional<StoredSidecarSummary>& summary) {
    if (!summary || !summary->schema_version) return false;
    const auto expected = sidecar::schema_version_for(summary->classification);
    return expected && *expected == *summary->schema_version;
}

}  // namespace ondrel
