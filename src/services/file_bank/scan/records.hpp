#pragma once
// What the scan hands the page: entries, counts, the answer and the progress payload.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/json/strict_reader.hpp"
#include "platform/fs/beneath.hpp"

namespace ondrel {

struct ScanCandidate {
    std::string name;
    std::string path;
    std::string extension;
    std::uint64_t size = 0;
    // Where the walk found it: the names below the folder handle the scan reads through, and the object
    // it listed there. Reads go to that object only.
    std::string below;
    FileIdentity identity;
};

struct ScanEntry {
    std::string name;
    std::string path;
    std::string extension;
    std::uint64_t size = 0;
    bool has_sidecar = false;

    json::Json to_json() const;
    // The same record, its texts moved into it.
    json::Json into_json() &&;
};

struct ScanAnalysis {
    std::unordered_map<std::string, std::uint32_t> included_count_by_extension;
    std::unordered_map<std::string, std::uint32_t> excluded_count_by_extension;
    std::uint32_t symlink_count = 0;
    std::uint32_t subdirectory_count = 0;
    std::uint32_t total_included = 0;
    std::uint32_t total_excluded = 0;
    // Entries the walk met but could not look at (metadata unreadable, path longer than the system takes).
    std::uint32_t unreadable_count = 0;

    json::Json to_json() const;
};

json::Json entries_json(const std::vector<ScanEntry>& entries, std::size_t from, std::size_t to);
// Every entry, moved into the JSON array; the list is left empty and its memory given back.
json::Json entries_into_json(std::vector<ScanEntry>&& entries);

inline constexpr std::string_view kScanProgressEvent = "file-bank:scan-progress";

}  // namespace ondrel
