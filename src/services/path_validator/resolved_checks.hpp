#pragma once
// The containment and picked-root checks of a path resolved once for a step, against roots resolved
// when the run began: the same verdicts and texts as the checks of the path's text, the resolution
// reused instead of asked again.

#include <vector>

#include "base/app_error.hpp"
#include "services/path_validator/resolved_path.hpp"

namespace ondrel {

Status ensure_path_in_grant(const ResolvedPath& path, const ResolvedRoot& root);
Status ensure_path_or_parent_in_grant(const ResolvedPath& path, const ResolvedRoot& root);
Status ensure_under_any_root(const std::vector<ResolvedRoot>& roots, const ResolvedPath& path);
Status ensure_under_any_root_or_parent(const std::vector<ResolvedRoot>& roots, const ResolvedPath& path);
Status validate_path_in_picked_root(const ResolvedPath& path, const ResolvedRoot& picked_root);

}  // namespace ondrel
