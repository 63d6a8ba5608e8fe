/*
 * Turns scan records into JSON, by copy for progress events and by moving the texts out for the
 * final answer. to_json copies the entry and calls into_json on the copy, so both ways share one
 * list of keys.
 */
#include "services/file_bank/scan/records.hpp"

namespace ondrel {

namespace {
json::Json counts_json(const std::unordered_map<std::string, std::uint32_t>& counts) {
    json::Json o = json::Json::object();
    for (const auto& [k, v] : counts) o[k] = v;
    return o;
}
}  // namespace

json::Json ScanEntry::to_json() const { return ScanEntry(*this).into_json(); }

json::Json ScanEntry::into_json() && {
    // Room for exactly the five keys: a scan answers 100,000 of these, and growing each object key by key
    // would allocate three times over.
    json::Json o = json::Json::object();
    auto& fields = o.get_ref<json::Json::object_t&>();
    fields.reserve(5);
    // Fields are appended straight to the container, so the five names must stay distinct.
    fields.emplace_back("name", std::move(name));
    fields.emplace_back("path", std::move(path));
    fields.emplace_back("extension", std::move(extension));
    fields.emplace_back("size", size);
    fields.emplace_back("hasSidecar", has_sidecar);
    return o;
}

json::Json ScanAnalysis::to_json() const {
    return {{"includedCountByExtension", counts_json(included_count_by_extension)},
            {"excludedCountByExtension", counts_json(excluded_count_by_extension)},
            {"symlinkCount", symlink_count},
            {"subdirectoryCount", subdirectory_count},
            {"totalIncluded", total_included},
            {"totalExcluded", total_excluded},
            {"unreadableCount", unreadable_count}};
}

// The caller must keep from <= to <= entries.size(): the difference is unsigned and would wrap to
// a huge reserve. Entries are copied because the list is still in use when an event is sent.
json::Json entries_json(const std::vector<ScanEntry>& entries, std::size_t from, std::size_t to) {
    json::Json out = json::Json::array();
    out.get_ref<json::Json::array_t&>().reserve(to - from);
    for (std::size_t i = from; i < to; ++i) out.push_back(entries[i].to_json());
    return out;
}

json::Json entries_into_json(std::vector<ScanEntry>&& entries) {
    json::Json out = json::Json::array();
    auto& items = out.get_ref<json::Json::array_t&>();
    items.reserve(entries.size());
    for (auto& e : entries) items.push_back(std::move(e).into_json());
    // clear() would empty the list but keep its capacity; the swap frees it.
    std::vector<ScanEntry>().swap(entries);
    return out;
}

}  // namespace ondrel
