#pragma once
// Streams the decompressed content of one ZIP entry, from where its local header ends, and checks it
// against the directory: its CRC-32 and both sizes.
//
// Why a reader of our own beside libarchive: libarchive 3.6.2 fails a Zstandard entry whenever its data
// ends just as its 128 KiB output buffer fills ("Truncated zstd file body"), so such a document lost its
// key. This reader (with zip_directory's central directory and ZIP64 records) covers stored, deflate
// (zlib) and Zstandard (libzstd) entries, every method a document writer uses; libarchive still reads
// the others (XZ, bzip2 and the like), found by name.

#include <cstdint>
#include <functional>
#include <span>

#include "services/file_bank/zip/zip_directory.hpp"
#include "services/file_bank/zip/zip_source.hpp"

namespace ondrel {

// Stored, deflate and Zstandard entries.
bool can_stream_zip_entry(const ZipDirectoryEntry& entry);

using ZipContentSink = std::function<void(std::span<const std::uint8_t>)>;

// Feeds the content to `sink` piece by piece; false when the entry is encrypted, its method is not one
// of those above, its data is damaged or truncated, it would expand past `max_output` bytes, or what it
// expands to differs from what the directory records. `sink` may have seen part of the content then.
bool stream_zip_entry(const ZipSource& source, const ZipDirectoryEntry& entry, std::uint64_t max_output,
                      const ZipContentSink& sink);

}  // namespace ondrel
