#pragma once
// The check before a file is ingested: under its grant's picked root, resolvable, existing, not excluded.

#include <filesystem>

#include "base/app_error.hpp"
#include "services/path_validator/ingest_exclusion.hpp"

namespace ondrel {

// `root` is the picked root that resolve_in_grant answered for the path. Answers the resolved path.
Result<std::filesystem::path> validate_ipc_path(const std::filesystem::path& path, const std::filesystem::path& root,
                                                const HiddenAttributeProbe& hidden = no_hidden_attributes());

}  // namespace ondrel
