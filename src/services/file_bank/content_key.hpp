#pragma once
// The content key: 64 lower-case hex digits of a BLAKE3 digest of a file's bytes. DOCX and XLSX
// documents are keyed over their ZIP entries instead, so that re-saving the same content (other entry
// order, other compression, touched document properties) keeps the key.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/app_error.hpp"

namespace ondrel {

inline constexpr std::array<std::string_view, 7> kIgnoredZipEntryPaths = {
    "docProps/",         "_rels/",     "[Content_Types].xml", "xl/calcChain.xml", "xl/printerSettings/",
    "word/settings.xml", "customXml/",
};

// Decompressed bytes a document may expand to before it is keyed like any other file: a zip bomb must not
// keep a scan busy for hours.
inline constexpr std::uint64_t kMaxZipDecompressedTotal = std::uint64_t{4} << 30;

// The extension as every caller derives it: the text after the last '.' of the last path component;
// none when the name has no '.' other than a leading one; empty when it is not valid UTF-8.
std::optional<std::string> file_extension_of(const std::filesystem::path& path);

// Never fails: an archive that cannot be read as a document is keyed over its plain bytes.
std::string compute_content_hash(std::span<const std::uint8_t> bytes, std::string_view extension);

struct ZipKeyLimits {
    std::uint64_t max_total = kMaxZipDecompressedTotal;
    // An entry of up to this many bytes is kept from the checking pass for the hashing pass; a larger
    // one is decompressed a second time instead of being held.
    std::uint64_t buffer_budget = std::uint64_t{64} << 20;
};
std::string compute_content_hash(std::span<const std::uint8_t> bytes, std::string_view extension,
                                 const ZipKeyLimits& limits);
inline std::string compute_content_hash(std::string_view bytes, std::string_view extension,
                                        const ZipKeyLimits& limits = {}) {
    return compute_content_hash(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), extension,
        limits);
}

// The same key, read from a file piece by piece so that a large file is never held whole in memory.
Result<std::string> compute_content_hash_of_file(const std::filesystem::path& path, std::string_view extension);
// The same key of a file opened by the caller, read by offset (the descriptor's own offset is left alone
// by the document rule; the plain rule reads from the start): the key is that of the opened object.
Result<std::string> compute_content_hash_of_open_file(int fd, std::string_view extension);

// True when the extension (any case) selects the document rule.
bool uses_zip_rule(std::string_view extension);

// Plain BLAKE3 of bytes as lower-case hex.
std::string blake3_hex(std::span<const std::uint8_t> bytes);
inline std::string blake3_hex(std::string_view bytes) {
    return blake3_hex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace ondrel
