#pragma once
// The other reader the tests hold ours against: libarchive's seekable ZIP reader, with its own CRC
// checks, reading every entry of an archive in memory.

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

#include "platform/locale/scoped_utf8_ctype.hpp"
#include "services/file_bank/content_key.hpp"
#include "support/zip_builder.hpp"

namespace ondrel::testing {

struct ListedZipEntry {
    std::string name;
    bool directory = false;
    std::string content;
    bool read_whole = false;  // every byte read and its CRC held
};

// None when libarchive cannot open the archive or read one of its headers.
inline std::optional<std::vector<ListedZipEntry>> libarchive_listing(const std::string& bytes) {
    const ScopedUtf8Ctype utf8_names;
    archive* a = archive_read_new();
    archive_read_support_format_zip_seekable(a);
    archive_read_set_options(a, "zip:hdrcharset=CP437");
    std::optional<std::vector<ListedZipEntry>> out;
    if (archive_read_open_memory(a, bytes.data(), bytes.size()) == ARCHIVE_OK) {
        out.emplace();
        for (;;) {
            archive_entry* entry = nullptr;
            const int r = archive_read_next_header(a, &entry);
            if (r == ARCHIVE_EOF) break;
            if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
                out.reset();
                break;
            }
            ListedZipEntry listed;
            const char* name = archive_entry_pathname_utf8(entry);
            listed.name = name != nullptr ? name : "";
            listed.directory = archive_entry_filetype(entry) == AE_IFDIR;
            listed.read_whole = true;
            char buf[1 << 16];
            for (;;) {
                const la_ssize_t n = archive_read_data(a, buf, sizeof buf);
                if (n == 0) break;
                if (n < 0) {
                    listed.read_whole = false;
                    break;
                }
                listed.content.append(buf, static_cast<std::size_t>(n));
            }
            out->push_back(std::move(listed));
        }
    }
    archive_read_free(a);
    return out;
}

inline bool ignored_by_the_document_rule(const std::string& name) {
    std::string bare = name;
    while (!bare.empty() && bare.back() == '/') bare.pop_back();
    for (const auto ignored : kIgnoredZipEntryPaths) {
        std::string path(ignored);
        while (!path.empty() && path.back() == '/') path.pop_back();
        if (bare == path || bare.starts_with(path + "/")) return true;
    }
    return false;
}

// The document key as libarchive's reading gives it: none when it cannot read a selected entry whole.
inline std::optional<std::string> libarchive_document_key(const std::string& bytes) {
    const auto listing = libarchive_listing(bytes);
    if (!listing) return std::nullopt;
    std::set<std::string> seen;
    std::vector<std::pair<std::string, std::string>> selected;
    for (const auto& e : *listing) {
        if (e.directory || e.name.ends_with('/') || ignored_by_the_document_rule(e.name)) continue;
        if (!seen.insert(e.name).second) continue;
        if (!e.read_whole) return std::nullopt;
        selected.emplace_back(e.name, e.content);
    }
    std::sort(selected.begin(), selected.end());
    return blake3_hex(document_key_input(selected));
}

}  // namespace ondrel::testing
