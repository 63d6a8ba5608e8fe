#pragma once
// The check of a whole batch before the user approves it: settles every path, gives every output a free
// name (written into every operation that depends on it), counts the pages of existing sources and runs
// the page checks. One row per operation; only the picked root, the delimiter and a failed search for a
// free name end the whole call. Reads the disk and PDF files, writes nothing.

#include <filesystem>
#include <vector>

#include "base/app_error.hpp"
#include "services/pdf/operations.hpp"

namespace ondrel::pdf {

Result<ValidatePdfEditsResponse> validate_edits_blocking(ValidatePdfEditsRequest request,
                                                         const std::filesystem::path& root,
                                                         const std::vector<std::filesystem::path>& granted);

}  // namespace ondrel::pdf
