#pragma once
// Paths inside PDF edit operations: texts relative to the picked root (or absolute), compared component
// by component. "/" and "\" both separate components in operation texts; a resolved path uses "/".

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/app_error.hpp"
#include "base/text/path_text.hpp"
#include "services/pdf/operations.hpp"

namespace ondrel::pdf {

using Path = std::filesystem::path;

// Starts with "/", or has two or more characters and a ":" second or "\\" first (after trimming).
bool is_absolute_text(std::string_view text);

Path resolve_under_root(const Path& root, std::string_view text);
std::vector<Path> resolve_paths_under_root(const Path& root, const std::vector<std::string>& texts);

// Request text for an output that moved to `final_path`: relative with "/" when the request was
// relative and the final path lies under the root, else the final path's full text.
std::string relative_to_root(const Path& root, std::string_view requested, const Path& final_path);

// Components of a path under the shared comparison rules (prefix, root, parts).
using PathComponents = path_text::PathComponents;
PathComponents path_components(const Path& p);
bool path_eq(const Path& a, const Path& b);
// Equal keys exactly when path_eq holds.
std::string path_key(const Path& p);
// A fixed order of paths: rootless before rooted, then by drive letter, then part by part.
bool path_order_before(const Path& a, const Path& b);
// The last component, or empty when the path ends in ".." or names only a root.
std::string path_file_name(const Path& p);

// A set of paths under path_eq, remembering insertion order.
class PathSet {
public:
    bool insert(const Path& p);
    bool contains(const Path& p) const { return index_.contains(path_key(p)); }
    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }
    const std::vector<Path>& items() const { return items_; }

private:
    std::unordered_map<std::string, std::size_t> index_;
    std::vector<Path> items_;
};

// Inputs and outputs of an operation, as written.
std::vector<std::string> operation_input_texts(const PdfEditOperation& op);
std::vector<std::string> operation_output_texts(const PdfEditOperation& op);
std::vector<Path> resolved_inputs(const Path& root, const PdfEditOperation& op);
std::vector<Path> resolved_outputs(const Path& root, const PdfEditOperation& op);

// Metadata (following links) can be read: a file or a folder is there. Any failure means free.
bool is_occupied(const Path& p);
// An existing regular file (following links).
bool path_is_file(const Path& p);

// Every input and output whose resolved text equals `old_path` takes `new_text`; for a split with
// `single_segment`, only segment `segment_index`'s output.
void replace_operation_path(PdfEditOperation& op, const Path& root, const Path& old_path, const std::string& new_text,
                            bool single_segment, std::size_t segment_index);
// Output number `output_index` (the output, or that split segment's) takes `new_text`; inputs keep theirs.
void replace_output_text(PdfEditOperation& op, std::size_t output_index, const std::string& new_text);

// The first free suffixed name of `path` (stem, delimiter, 1..10000, extension), neither on disk nor claimed.
Result<Path> next_free_output_name(const Path& path, char32_t delimiter, const PathSet& claimed = {});

enum class OutputCollisionPolicy { SuffixWhenOccupied, RejectBatchDuplicate };
struct BatchDuplicate {};
using OutputResolution = std::variant<Path, BatchDuplicate>;

Result<OutputResolution> resolve_output_path(const Path& requested, char32_t delimiter, const PathSet& claimed,
                                             OutputCollisionPolicy policy);

// Every output of a copy of `op` settled under SuffixWhenOccupied; a moved output is rewritten in the copy
// (never the operation's inputs) and every final path joins `claimed`.
Result<PdfEditOperation> resolve_operation_outputs(const Path& root, const PdfEditOperation& op, char32_t delimiter,
                                                   PathSet& claimed);

}  // namespace ondrel::pdf
