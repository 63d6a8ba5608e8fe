#pragma once
// The one local folder the asset scheme may serve: a request path is resolved to a canonical file path
// and accepted only inside the canonical folder, compared by whole components.

#include <filesystem>
#include <string_view>

#include "base/app_error.hpp"

namespace ondrel {

// `request_path` is the URL path of an asset request: "/<percent-encoded absolute path>" or the
// absolute path itself. Symbolic links are resolved before the check, so none leads out of the folder.
Result<std::filesystem::path> resolve_in_asset_scope(const std::filesystem::path& scope_root,
                                                     std::string_view request_path);

// Whether canonical `path` lies strictly below canonical `root` (whole components; "/" holds everything).
bool is_strictly_within(const std::string& root, const std::string& path);

}  // namespace ondrel
