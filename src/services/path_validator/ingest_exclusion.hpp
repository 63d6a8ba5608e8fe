#pragma once
// Entries that never reach the file bank: hidden or dot-named files and folders, office owner and lock
// files, "._" resource forks and "AGENTS.md". The root itself is never excluded.

#include <filesystem>
#include <string_view>

#include "platform/fs/file_status.hpp"

namespace ondrel {

// The hidden attribute of folders on the way; Linux has none. Tests inject one.
class HiddenAttributeProbe {
public:
    virtual ~HiddenAttributeProbe() = default;
    virtual bool is_hidden(const std::filesystem::path& p) const;
};

const HiddenAttributeProbe& no_hidden_attributes();

// `meta` is the entry's metadata as the caller read it (links followed or not).
bool is_excluded_from_ingest(const std::filesystem::path& path, const std::filesystem::path& root, const FileMeta& meta,
                             const HiddenAttributeProbe& hidden = no_hidden_attributes());
// The same rule without the second pass on canonical forms.
bool is_excluded_entry(const std::filesystem::path& path, const std::filesystem::path& root, const FileMeta& meta,
                       const HiddenAttributeProbe& hidden = no_hidden_attributes());
bool is_excluded_file_name(std::string_view name, const FileMeta& meta);

}  // namespace ondrel
