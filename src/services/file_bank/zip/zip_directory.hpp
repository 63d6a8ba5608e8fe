#pragma once
// The central directory of a ZIP archive: where each entry's data is and how it is stored. Single-disk
// archives only, with the ZIP64 forms of sizes, offsets and counts. Each entry's local header is read
// too: an archive whose local headers disagree with its directory, or whose entries overlap each other
// or the directory, reads differently in different programs and is refused whole.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/file_bank/zip/zip_source.hpp"

namespace ondrel {

inline constexpr std::uint16_t kZipMethodStored = 0;
inline constexpr std::uint16_t kZipMethodDeflate = 8;
inline constexpr std::uint16_t kZipMethodZstd = 93;

struct ZipDirectoryEntry {
    std::string raw_name;  // the name's bytes as stored
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
    std::uint64_t data_offset = 0;  // after the local header, where the compressed bytes start

    bool utf8_name() const { return (flags & 0x0800) != 0; }
    // Traditional or strong encryption.
    bool encrypted() const { return (flags & 0x0041) != 0; }
    // The name as UTF-8: taken as is with the UTF-8 flag (none when it is not valid UTF-8), otherwise
    // read as code page 437; none when it holds a NUL, which no file name can.
    std::optional<std::string> name() const;
};

// The entries in directory order; none when the archive has no readable central directory.
std::optional<std::vector<ZipDirectoryEntry>> read_zip_directory(const ZipSource& source);

}  // namespace ondrel
