#pragma once
// The execution of one approved batch: operations in dependency order, intermediate files in a private
// folder of the run, every path checked again and every output name resolved against the disk right
// before its operation runs, chains skipped behind a failure. One row per operation; never fails.

#include <optional>
#include <string>
#include <vector>

#include "services/fs/checked_roots.hpp"
#include "services/pdf/graph/paths.hpp"

namespace ondrel::pdf {

struct BatchOutcome {
    std::vector<PdfEditOperationResult> rows;  // index order
    PathSet intermediates;
};

inline constexpr const char* kRunFoldersName = "ondrel-pdf-edit-runs";

// When the batch has intermediate outputs, the run's folder is made in `temp_dir`/kRunFoldersName.
BatchOutcome execute_pdf_edits_blocking(const Path& root, const std::vector<PdfEditOperation>& ops,
                                        const std::vector<HeldRoot>& granted, char32_t delimiter, const Path& temp_dir);

// One operation: its paths checked, its outputs resolved, its page operation run. Answers the texts of
// the files written.
Result<std::vector<std::string>> execute_pdf_operation(const Path& root, const std::vector<HeldRoot>& granted,
                                                       const PdfEditOperation& op,
                                                       const std::optional<Path>& temp_folder, char32_t delimiter);

Status revalidate_operation_paths(const Path& root, const std::vector<HeldRoot>& granted, const PdfEditOperation& op,
                                  const std::optional<Path>& temp_folder);
Result<PdfEditOperation> resolve_outputs_for_execution(const Path& root, const PdfEditOperation& op,
                                                       char32_t delimiter);

}  // namespace ondrel::pdf
