#include "services/file_bank/content_key.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "blake3.h"

namespace ondrel {

namespace {

// Archive paths that never take part in a document's key.
constexpr std::array<std::string_view, 7> kIgnoredZipEntryPaths = {
    "docProps/", "_rels/", "[Content_Types].xml", "xl/calcChain.xml", "xl/printerSettings/", "word/settings.xml",
    "customXml/",
};

// Decompressed bytes held for one document at most; past it the document is keyed by its bytes.
constexpr std::uint64_t kMaxDecompressedBytes = 1ull << 30;

std::string to_hex(const std::uint8_t* bytes, std::size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0x0f]);
    }
    return out;
}

std::string_view without_trailing_slashes(std::string_view s) {
    while (s.ends_with('/')) s.remove_suffix(1);
    return s;
}

bool is_selected(std::string_view name) {
    if (name.ends_with('/')) return false;
    const std::string_view bare = without_trailing_slashes(name);
    for (const std::string_view ignored : kIgnoredZipEntryPaths) {
        const std::string_view path = without_trailing_slashes(ignored);
        if (bare == path) return false;
        if (bare.size() > path.size() && bare.starts_with(path) && bare[path.size()] == '/') return false;
    }
    return true;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};

// The selected entries' decompressed contents by name, or none when any entry fails to read.
std::optional<std::map<std::string, std::string>> read_selected_entries(std::string_view bytes) {
    std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
    if (!a) return std::nullopt;
    archive_read_support_format_zip_seekable(a.get());
    if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) return std::nullopt;

    std::map<std::string, std::string> entries;  // std::map orders names by their bytes
    std::uint64_t total = 0;
    archive_entry* entry = nullptr;
    while (true) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) return std::nullopt;
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const char* raw = archive_entry_pathname(entry);
        const std::string name = utf8 != nullptr ? utf8 : (raw != nullptr ? raw : "");
        if (!is_selected(name)) continue;
        if (archive_entry_is_encrypted(entry)) return std::nullopt;
        std::string content;
        char buf[65536];
        while (true) {
            const la_ssize_t n = archive_read_data(a.get(), buf, sizeof buf);
            if (n < 0) return std::nullopt;  // also a CRC mismatch, which libarchive reports as a warning
            if (n == 0) break;
            total += static_cast<std::uint64_t>(n);
            if (total > kMaxDecompressedBytes) return std::nullopt;
            content.append(buf, static_cast<std::size_t>(n));
        }
        entries.insert_or_assign(name, std::move(content));
    }
    return entries;
}

void feed_length(blake3_hasher& h, std::uint64_t n) {
    std::uint8_t be[8];
    for (int i = 7; i >= 0; --i) {
        be[i] = static_cast<std::uint8_t>(n & 0xff);
        n >>= 8;
    }
    blake3_hasher_update(&h, be, sizeof be);
}

std::string finish(blake3_hasher& h) {
    std::uint8_t out[BLAKE3_OUT_LEN];
    blake3_hasher_finalize(&h, out, sizeof out);
    return to_hex(out, sizeof out);
}

}  // namespace

std::string blake3_hex(std::string_view bytes) {
    blake3_hasher h;
    blake3_hasher_init(&h);
    blake3_hasher_update(&h, bytes.data(), bytes.size());
    return finish(h);
}

std::string compute_content_hash(std::string_view bytes, std::string_view extension) {
    // Only these two extensions take the archive rule; ASCII folding equals Unicode folding for them.
    const std::string ext = ascii_lower(extension);
    if (ext != "docx" && ext != "xlsx") return blake3_hex(bytes);
    const auto entries = read_selected_entries(bytes);
    if (!entries) return blake3_hex(bytes);
    blake3_hasher h;
    blake3_hasher_init(&h);
    for (const auto& [name, content] : *entries) {
        feed_length(h, name.size());
        blake3_hasher_update(&h, name.data(), name.size());
        feed_length(h, content.size());
        blake3_hasher_update(&h, content.data(), content.size());
    }
    return finish(h);
}

}  // namespace ondrel
