/*
 * Converts the scan's records to the camelCase JSON that progress events and the final answer
 * share.
 */
#include "commands/file_bank/scan/records.hpp"

namespace ondrel {

namespace {
json::Json counts_json(const std::unordered_map<std::string, std::uint32_t>& counts) {
    // Starts as an explicit object, so that an empty map gives `{}` and not null.
    json::Json o = json::Json::object();
    for (const auto& [k, v] : counts) o[k] = v;
    return o;
}
}  // namespace

json::Json ScanEntry::to_json() const {
    return {{"name", name}, {"path", path}, {"extension", extension}, {"size", size}, {"hasSidecar", has_sidecar}};
}

json::Json ScanAnalysis::to_json() const {
    return {{"includedCountByExtension", counts_json(included_count_by_extension)},
            {"excludedCountByExtension", counts_json(excluded_count_by_extension)},
            {"symlinkCount", symlink_count},
            {"subdirectoryCount", subdirectory_count},
            {"totalIncluded", total_included},
            {"totalExcluded", total_excluded}};
}

// The range is half open and is not checked against the vector: callers keep `to` within its size.
// Equal bounds give an empty array.
json::Json entries_json(const std::vector<ScanEntry>& entries, std::size_t from, std::size_t to) {
    json::Json out = json::Json::array();
    for (std::size_t i = from; i < to; ++i) out.push_back(entries[i].to_json());
    return out;
}

}  // namespace ondrel
