#pragma once
// Builds small ZIP archives byte by byte for tests: any method, flags and CRC, in any entry order.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ondrel::testing {

enum class ZipMethod : std::uint16_t { Stored = 0, Deflate = 8, Zstd = 93 };

struct ZipEntry {
    ZipEntry(std::string n, std::string c, ZipMethod m = ZipMethod::Deflate)
        : name(std::move(n)), content(std::move(c)), method(m) {}
    ZipEntry& with_crc(std::uint32_t crc) { crc_override = crc; return *this; }
    ZipEntry& code_page_437() { utf8_flag = false; return *this; }
    ZipEntry& encrypted() { encrypted_flag = true; return *this; }
    ZipEntry& with_level(int l) { level = l; return *this; }

    std::string name;
    std::string content;  // uncompressed
    ZipMethod method = ZipMethod::Deflate;
    bool utf8_flag = true;
    bool encrypted_flag = false;
    std::optional<std::uint32_t> crc_override;
    int level = 6;
};

std::uint32_t crc32_of(const std::string& data);

// The whole archive: local headers and data, then the central directory.
std::string build_zip(const std::vector<ZipEntry>& entries);

// What a document's key is the BLAKE3 digest of, for its selected entries (name, content) in sorted order.
std::string document_key_input(const std::vector<std::pair<std::string, std::string>>& sorted);

}  // namespace ondrel::testing
