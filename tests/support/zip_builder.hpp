#pragma once
// Builds small ZIP archives byte by byte for tests: any method, flags and CRC, in any entry order.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ondrel::testing {

enum class ZipMethod : std::uint16_t { Stored = 0, Deflate = 8, Zstd = 93, Xz = 95 };

struct ZipEntry {
    ZipEntry(std::string n, std::string c, ZipMethod m = ZipMethod::Deflate)
        : name(std::move(n)), content(std::move(c)), method(m) {}
    ZipEntry& with_crc(std::uint32_t crc) {
        crc_override = crc;
        return *this;
    }
    ZipEntry& code_page_437() {
        utf8_flag = false;
        return *this;
    }
    ZipEntry& encrypted() {
        encrypted_flag = true;
        return *this;
    }
    ZipEntry& with_level(int l) {
        level = l;
        return *this;
    }
    // Sizes and offset in the ZIP64 extra field only; the archive then ends with the ZIP64 records.
    ZipEntry& zip64() {
        zip64_fields = true;
        return *this;
    }
    // Zstandard content as this many frames, one after the other.
    ZipEntry& zstd_frames(std::size_t n) {
        frames = n;
        return *this;
    }
    ZipEntry& with_declared_size(std::uint64_t n) {
        declared_size = n;
        return *this;
    }
    // Changes the compressed bytes; the recorded compressed size follows.
    ZipEntry& mangle_packed(std::function<void(std::string&)> f) {
        mangle = std::move(f);
        return *this;
    }

    std::string name;
    std::string content;  // uncompressed
    ZipMethod method = ZipMethod::Deflate;
    bool utf8_flag = true;
    bool encrypted_flag = false;
    std::optional<std::uint32_t> crc_override;
    int level = 6;
    bool zip64_fields = false;
    std::size_t frames = 1;
    std::optional<std::uint64_t> declared_size;
    std::function<void(std::string&)> mangle;
};

std::uint32_t crc32_of(const std::string& data);

// The whole archive: local headers and data, then the central directory and its end record (after
// `comment`).
std::string build_zip(const std::vector<ZipEntry>& entries, const std::string& comment = "");

// What a document's key is the BLAKE3 digest of, for its selected entries (name, content) in sorted order.
std::string document_key_input(const std::vector<std::pair<std::string, std::string>>& sorted);

}  // namespace ondrel::testing
