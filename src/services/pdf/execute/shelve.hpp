#pragma once
// After a run: the sources of the successful chains are shelved in place ("zz_" prefix) by the verified
// shelve operation, each after its own checks; a source that fails one is skipped with a log line.

#include <vector>

#include "services/fs/checked_roots.hpp"
#include "services/fs/operation_types.hpp"
#include "services/pdf/graph/paths.hpp"

namespace ondrel::pdf {

std::vector<ShelvedSource> shelve_processed_sources(const Path& root, const std::vector<HeldRoot>& granted,
                                                    const std::vector<PdfEditOperation>& ops,
                                                    const std::vector<PdfEditOperationResult>& rows,
                                                    const PathSet& intermediates, char32_t delimiter, const FsEnv& env);

}  // namespace ondrel::pdf
