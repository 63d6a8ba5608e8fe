#pragma once
// Clearing the export folder an earlier run left behind.

#include "base/app_paths.hpp"

namespace ondrel {

// Removes the whole export folder left by an earlier run; logs a warning when it cannot, never fails.
void sweep_pdf_export_cache(const AppPaths& paths);

}  // namespace ondrel
