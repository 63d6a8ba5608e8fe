#pragma once
// What a run needs before and around each operation: which outputs only feed other operations of the
// batch (intermediate, written to the run's private folder), the redirection of operations to those
// temporary files, the path checks made right before an operation runs, and rows for runs that never ran.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/pdf/graph/paths.hpp"

namespace ondrel::pdf {

// Outputs that another operation reads while nothing is on disk there yet.
PathSet intermediate_outputs(const Path& root, const std::vector<PdfEditOperation>& ops);

// Intermediate output → its file in the run's folder ("<n>_<file name>", n in path order).
class IntermediatePathMap {
public:
    void add(const Path& output, Path temp_file);
    const Path* find(const Path& output) const;
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

private:
    std::unordered_map<std::string, Path> entries_;
};

IntermediatePathMap assign_intermediate_paths(const PathSet& intermediates, const Path& temp_folder);
std::string redirect_path_to_intermediate(const std::string& text, const Path& root, const IntermediatePathMap& map);
PdfEditOperation redirect_operation_to_intermediates(const PdfEditOperation& op, const Path& root,
                                                     const IntermediatePathMap& map);

enum class PathRole { Input, Output };

// A path in the run's folder passes; any other must lie under the picked root, obey its rules (no
// protected or dot-hidden part) and lie under a granted path. An output that does not exist yet is
// judged through its folder; an input that exists is judged as itself, links resolved.
Status check_execution_path(const Path& path, const Path& root, const std::vector<Path>& granted,
                            const std::optional<Path>& temp_folder, PathRole role);
std::vector<std::string> filter_execution_paths(const std::vector<std::string>& texts, const Path& root,
                                                const std::vector<Path>& granted,
                                                const std::optional<Path>& temp_folder);

std::vector<PdfEditOperationResult> temp_folder_failure_rows(std::size_t operations, const AppError& error);
std::vector<PdfEditOperationResult> run_failure_rows(const std::string& message, std::size_t operations);

inline constexpr const char* kSkippedMessage = "Skipped: a prior operation in this chain failed.";
inline constexpr const char* kCancelledMessage = "PDF processing was cancelled.";
inline constexpr const char* kInternalErrorMessage = "PDF processing failed unexpectedly (internal error).";

// Operation paths are only ever used as absolute paths: a text such as "D:a.pdf" would otherwise be taken
// against the process's working directory.
Status require_absolute(const Path& path);

}  // namespace ondrel::pdf
