#pragma once
// The read of a plain-text file for ingest. The whole text goes to the backend in one request body, so
// it is held in memory several times over (the text, its Markdown, the body, its escaped form): a fixed
// cap keeps one call's memory bounded whatever file it is given.

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/app_error.hpp"
#include "platform/fs/fs_entry.hpp"
#include "services/fs/operation_types.hpp"

namespace ondrel {

inline constexpr std::uint64_t kMaxIngestTextBytes = 50ull * 1024 * 1024;

// "file is larger than 50 MiB, the limit of plain-text ingest"
std::string ingest_size_limit_text();

// The file's text, read under the I/O retry with the label "read_to_string {path}" (the entry's shown
// path). The file is opened once (an anchored entry below its folder, never leaving it) and every retry
// reads that same descriptor again from its start; only an open that failed is tried again. Failures are
// FileSystem "Failed to read {path}: {error}": a file above the cap (refused before any read, and again
// if it grows while read), a special file (never opened for reading), text that is not UTF-8.
Result<std::string> read_text_for_ingest(const FsEntry& entry, const FsOperationConfig& config, const FsEnv& env);

}  // namespace ondrel
