/*
 * Works out which outputs of a batch serve only as inputs of later steps, gives each a file in the
 * run's folder, and rewrites operations to use those files. The three stages build on each other:
 * intermediate_outputs yields a set, assign_intermediate_paths turns it into a map, and the
 * redirect functions look texts up in that map. Producer and consumer meet because both are
 * redirected through the same map. The path checks here accept the run's folder first, since
 * redirected paths need not lie under the picked root.
 */
#include "services/pdf/execute/plan.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/text/lossy_path.hpp"
#include "base/text/unicode_space.hpp"
#include "services/fs/grant_registry.hpp"
#include "services/path_validator/containment.hpp"
#include "services/path_validator/picked_root.hpp"

namespace ondrel::pdf {

// Compares every output with the inputs of every other operation, after resolving both against the
// root, so different spellings of one path can match. With root /r, if operation 0 writes "a.pdf"
// and operation 1 reads "/r/a.pdf", then /r/a.pdf is intermediate, but only while nothing exists
// there. If a file is already there, the output stays an ordinary one.
PathSet intermediate_outputs(const Path& root, const std::vector<PdfEditOperation>& ops) {
    std::vector<std::vector<Path>> inputs;
    inputs.reserve(ops.size());
    for (const auto& op : ops) inputs.push_back(resolved_inputs(root, op));
    PathSet set;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        for (const auto& out : resolved_outputs(root, ops[i])) {
            for (std::size_t j = 0; j < ops.size(); ++j) {
                // An operation that reads the path it writes does not make its own output
                // intermediate.
                if (j == i) continue;
                for (const auto& in : inputs[j]) {
                    if (path_eq(in, out) && !is_occupied(in)) set.insert(out);
                }
            }
        }
    }
    return set;
}

// Keyed by path_key, so a lookup succeeds for any spelling with the same key; adding the same
// output again replaces its file.
void IntermediatePathMap::add(const Path& output, Path temp_file) { entries_[path_key(output)] = std::move(temp_file); }

const Path* IntermediatePathMap::find(const Path& output) const {
    const auto it = entries_.find(path_key(output));
    return it == entries_.end() ? nullptr : &it->second;
}

// Sorting first makes the numbers depend on the paths and not on the order of the operations. The
// number also keeps equal file names apart: /r/a/x.pdf and /r/b/x.pdf become 0_x.pdf and 1_x.pdf.
IntermediatePathMap assign_intermediate_paths(const PathSet& intermediates, const Path& temp_folder) {
    std::vector<Path> sorted = intermediates.items();
    std::sort(sorted.begin(), sorted.end(), path_order_before);
    IntermediatePathMap map;
    for (std::size_t n = 0; n < sorted.size(); ++n) {
        std::string name = text::utf8_lossy(path_file_name(sorted[n]));
        // path_file_name is empty for a path without parts or one ending in "..", so the number
        // supplies the name.
        if (name.empty()) name = fmt::format("intermediate_{}.pdf", n);
        std::replace(name.begin(), name.end(), '/', '_');
        std::replace(name.begin(), name.end(), '\\', '_');
        map.add(sorted[n], temp_folder / fmt::format("{}_{}", n, name));
    }
    return map;
}

// A text without an entry comes back exactly as it was given, neither resolved nor trimmed.
std::string redirect_path_to_intermediate(const std::string& text, const Path& root, const IntermediatePathMap& map) {
    if (map.empty()) return text;
    if (const Path* temp = map.find(resolve_under_root(root, text)); temp != nullptr) {
        return text::path_to_string_lossy(*temp);
    }
    return text;
}

PdfEditOperation redirect_operation_to_intermediates(const PdfEditOperation& op, const Path& root,
                                                     const IntermediatePathMap& map) {
    PdfEditOperation copy = op;
    auto redirect = [&](std::string& text) { text = redirect_path_to_intermediate(text, root, map); };
    std::visit(
        [&](auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, Merge>) {
                for (auto& s : k.source_paths) redirect(s);
                redirect(k.output_path);
            } else if constexpr (std::is_same_v<K, Split>) {
                redirect(k.source_path);
                for (auto& s : k.segments) redirect(s.output_path);
            } else if constexpr (kOneSourceOneOutput<K>) {
                redirect(k.source_path);
                redirect(k.output_path);
            } else {
                // A new kind of operation stops compilation here until its paths are redirected
                // too.
                static_assert(kUnhandledOperation<K>);
            }
        },
        copy);
    return copy;
}

Status require_absolute(const Path& path) {
    if (path.native().starts_with('/')) return {};
    return fail(AppError::path_outside_grant(text::path_to_string_lossy(path)));
}

Status check_execution_path(const Path& path, const Path& root, const std::vector<Path>& granted,
                            const std::optional<Path>& temp_folder, PathRole role) {
    if (temp_folder && validate_path_under_root(path, *temp_folder)) return {};
    if (auto ok = require_absolute(path); !ok) return ok;
    // The same flag picks both the root check and the grant check below. An input that is missing
    // is judged through its folder, just like an output.
    const bool existing_input = role == PathRole::Input && is_occupied(path);
    if (auto ok = existing_input ? ensure_under_root(path, root) : ensure_under_root_or_parent(path, root); !ok) {
        return ok;
    }
    if (auto ok = validate_path_in_picked_root(path, root); !ok) return ok;
    return existing_input ? ensure_under_any_root(granted, path) : ensure_under_any_root_or_parent(granted, path);
}

// Texts are taken as they stand, without resolving them under the root, so outside the run's
// folder a relative text is dropped by require_absolute.
std::vector<std::string> filter_execution_paths(const std::vector<std::string>& texts, const Path& root,
                                                const std::vector<Path>& granted,
                                                const std::optional<Path>& temp_folder) {
    std::vector<std::string> kept;
    for (const auto& t : texts) {
        if (check_execution_path(Path(t), root, granted, temp_folder, PathRole::Output)) kept.push_back(t);
    }
    return kept;
}

// Rows are numbered from 0 to operations - 1 and share one text, so each operation still gets its
// answer when none of them ran.
std::vector<PdfEditOperationResult> temp_folder_failure_rows(std::size_t operations, const AppError& error) {
    std::vector<PdfEditOperationResult> rows;
    for (std::size_t i = 0; i < operations; ++i) rows.push_back({i, false, error.display(), {}, false});
    return rows;
}

std::vector<PdfEditOperationResult> run_failure_rows(const std::string& message, std::size_t operations) {
    std::vector<PdfEditOperationResult> rows;
    for (std::size_t i = 0; i < operations; ++i) rows.push_back({i, false, message, {}, false});
    return rows;
}

}  // namespace ondrel::pdf
