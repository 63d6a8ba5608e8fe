#pragma once
// Whether a path lies inside a root once every link on the way is resolved, for existing paths and for
// paths still to be created. Fails closed: a root or prefix that cannot be canonicalised fails.

#include <filesystem>

#include "base/app_error.hpp"

namespace ondrel {

// Success, or PathValidation: the I/O error text, "Path has no file name", "Path is outside allowed root"
// or "Could not validate path under allowed root". A relative path is taken against the working directory
// once, the same way the operation that follows will take it.
Status validate_path_under_root(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace ondrel
