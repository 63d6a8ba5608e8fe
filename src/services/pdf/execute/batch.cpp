/*
 * Runs a list of PDF operations one after another in the order the graph gives, and reports them
 * in the order of the request. Outputs that count as intermediate are redirected into a folder
 * made for this run, and operations that read them are redirected to match. For each operation
 * that runs, paths are checked first, then output names are settled, then the folders are opened
 * and the page work is done. A failure does not stop the batch: its outputs are remembered, and
 * operations that depend on them are skipped.
 */
#include "services/pdf/execute/batch.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/text/lossy_path.hpp"
#include "base/text/path_text.hpp"
#include "platform/fs/file_status.hpp"
#include "platform/fs/private_files.hpp"
#include "services/fs/checked_roots.hpp"
#include "services/pdf/execute/plan.hpp"
#include "services/pdf/execute/run_folder.hpp"
#include "services/pdf/graph/topo.hpp"
#include "services/pdf/page_ops/page_ops.hpp"

namespace ondrel::pdf {

namespace {

// True for an empty list, so the caller has to test for that separately.
bool all_in(const std::vector<Path>& paths, const PathSet& set) {
    for (const auto& p : paths) {
        if (!set.contains(p)) return false;
    }
    return true;
}

// The same path must be in both sets; one path in `a` and a different one in `b` do not count.
bool any_in_both(const std::vector<Path>& paths, const PathSet& a, const PathSet& b) {
    for (const auto& p : paths) {
        if (a.contains(p) && b.contains(p)) return true;
    }
    return false;
}

// Compares whole components, so /t/run10/a.pdf does not lie in /t/run1. The folder itself does not
// lie in itself, since at least one more part is required.
bool lies_in(const std::string& text, const Path& folder) {
    const auto f = path_components(folder);
    const auto p = path_components(Path(text));
    return p.parts.size() > f.parts.size() && path_text::starts_with_components(p, f);
}

// The folders an operation may touch (the granted ones and the run's own), opened when its paths have
// been checked: every source is read and every output written below one of them.
class OperationEntries {
public:
    OperationEntries(const std::vector<HeldRoot>& granted, const std::optional<Path>& temp_folder)
        : roots_(granted, temp_folder ? std::vector<Path>{*temp_folder} : std::vector<Path>{}) {}

    // An existing source was judged with its links resolved, so it is reached as that resolved file.
    Result<FsEntry> input(const Path& p) const {
        // When the source cannot be resolved, the path as written is looked up instead, and any
        // failure is left to that lookup or to the read.
        auto resolved = canonicalize(p);
        auto entry = roots_.entry_for(resolved ? *resolved : p);
        // Named as the request named it, not as whatever its links lead to now.
        if (!entry) return fail(AppError::path_outside_grant(text::path_to_string_lossy(p)));
        return entry->shown_as(p);
    }
    // Keeps the order of `paths`, which a merge relies on for its sources, and stops at the first
    // one that cannot be reached.
    Result<std::vector<FsEntry>> inputs(const std::vector<Path>& paths) const {
        std::vector<FsEntry> out;
        out.reserve(paths.size());
        for (const auto& p : paths) {
            auto e = input(p);
            if (!e) return fail(e.error());
            out.push_back(std::move(*e));
        }
        return out;
    }
    Result<OutputTarget> output(const Path& p, char32_t delimiter) const {
        auto entry = roots_.entry_for(p);
        if (!entry) return fail(entry.error());
        // The callback offers another name when the wanted one is taken. It captures the delimiter
        // by value, so the target can outlive this call.
        return OutputTarget{p, [delimiter](const Path& taken) { return next_free_output_name(taken, delimiter); },
                            std::move(*entry)};
    }

private:
    CheckedRoots roots_;
};

// Picks the page function by the operation's type at compile time. Merge is split off first
// because it has several sources, then Split because its outputs belong to its segments; the rest
// share one source and one output. Paths are resolved against `root` here, and `at` turns them
// into entries, so a path outside the open folders fails before any page function is called.
Result<std::vector<Path>> run_page_operation(const Path& root, const PdfEditOperation& op, const OperationEntries& at,
                                             char32_t delimiter) {
    return std::visit(
        [&](const auto& k) -> Result<std::vector<Path>> {
            using K = std::decay_t<decltype(k)>;
            // Gives operations with a single output the same list result that a split has.
            auto one = [](Result<Path> r) -> Result<std::vector<Path>> {
                if (!r) return fail(r.error());
                return std::vector<Path>{*r};
            };
            if constexpr (std::is_same_v<K, Merge>) {
                auto sources = at.inputs(resolve_paths_under_root(root, k.source_paths));
                if (!sources) return fail(sources.error());
                auto out = at.output(resolve_under_root(root, k.output_path), delimiter);
                if (!out) return fail(out.error());
                return one(merge_pdfs(*sources, *out));
            } else {
                auto source = at.input(resolve_under_root(root, k.source_path));
                if (!source) return fail(source.error());
                if constexpr (std::is_same_v<K, Split>) {
                    std::vector<SplitPart> parts;
                    parts.reserve(k.segments.size());
                    for (const auto& segment : k.segments) {
                        // Every part's output is obtained before the split is called, so one
                        // refused output means no part is written.
                        auto out = at.output(resolve_under_root(root, segment.output_path), delimiter);
                        if (!out) return fail(out.error());
                        parts.push_back({segment.start_page, segment.end_page, std::move(*out)});
                    }
                    return split_pdf_segments(*source, parts);
                } else {
                    auto out = at.output(resolve_under_root(root, k.output_path), delimiter);
                    if (!out) return fail(out.error());
                    if constexpr (std::is_same_v<K, RotatePages>) {
                        return one(rotate_pages(*source, k.page_numbers, k.rotation_degrees, *out));
                    } else if constexpr (std::is_same_v<K, AutoRotatePages>) {
                        return one(auto_rotate_pages(*source, k.page_orientations, *out));
                    } else if constexpr (std::is_same_v<K, DeletePages>) {
                        return one(delete_pages(*source, k.exclude_page_numbers, *out));
                    } else if constexpr (std::is_same_v<K, ReorderPages>) {
                        return one(reorder_pages(*source, k.new_order, *out));
                    } else {
                        // Depends on K, so it fires only when an operation type without a branch
                        // above is added.
                        static_assert(kUnhandledOperation<K>);
                    }
                }
            }
        },
        op);
}

}  // namespace

// Checks inputs before outputs and returns the first failure. The role is passed along because
// reading and writing are judged separately. `temp_folder` must be the run's own folder whenever
// the operation has been redirected into it.
Status revalidate_operation_paths(const Path& root, const std::vector<HeldRoot>& granted, const PdfEditOperation& op,
                                  const std::optional<Path>& temp_folder) {
    const auto granted_paths = root_paths(granted);
    for (const auto& in : resolved_inputs(root, op)) {
        if (auto ok = check_execution_path(in, root, granted_paths, temp_folder, PathRole::Input); !ok) return ok;
    }
    for (const auto& out : resolved_outputs(root, op)) {
        if (auto ok = check_execution_path(out, root, granted_paths, temp_folder, PathRole::Output); !ok) return ok;
    }
    return {};
}

Result<PdfEditOperation> resolve_outputs_for_execution(const Path& root, const PdfEditOperation& op,
                                                       char32_t delimiter) {
    // Starts empty on each call, so no claimed name is carried over from one operation to the
    // next.
    PathSet claimed;
    return resolve_operation_outputs(root, op, delimiter, claimed);
}

// The order matters: the paths are checked before any folder is opened for them, and the work then
// runs on `resolved`, whose output names are settled, not on `op`. The returned texts come from
// the paths actually written, which can differ from the requested ones when a name was taken.
Result<std::vector<std::string>> execute_pdf_operation(const Path& root, const std::vector<HeldRoot>& granted,
                                                       const PdfEditOperation& op,
                                                       const std::optional<Path>& temp_folder, char32_t delimiter) {
    if (auto ok = revalidate_operation_paths(root, granted, op, temp_folder); !ok) return fail(ok.error());
    auto resolved = resolve_outputs_for_execution(root, op, delimiter);
    if (!resolved) return fail(resolved.error());
    const OperationEntries entries(granted, temp_folder);
    auto written = run_page_operation(root, *resolved, entries, delimiter);
    if (!written) return fail(written.error());
    std::vector<std::string> texts;
    for (const auto& w : *written) texts.push_back(text::path_to_string_lossy(w));
    return texts;
}

BatchOutcome execute_pdf_edits_blocking(const Path& root, const std::vector<PdfEditOperation>& ops,
                                        const std::vector<HeldRoot>& granted, char32_t delimiter,
                                        const Path& temp_parent) {
    const auto order = order_operations(root, ops);
    BatchOutcome outcome;
    outcome.intermediates = intermediate_outputs(root, ops);
    const PathSet& intermediates = outcome.intermediates;

    std::optional<RunFolder> folder;
    IntermediatePathMap redirects;
    if (!intermediates.empty()) {
        auto made = RunFolder::create(temp_parent);
        if (!made) {
            // Without the folder no operation is started, not even one that needs no intermediate;
            // the rows are built from the number of operations and this error.
            outcome.rows = temp_folder_failure_rows(ops.size(), made.error());
            return outcome;
        }
        folder.emplace(std::move(*made));
        redirects = assign_intermediate_paths(intermediates, folder->path());
    }
    const std::optional<Path> temp_folder = folder ? std::optional<Path>(folder->path()) : std::nullopt;

    // Indexed by position in the request, while the loop below fills them in execution order.
    std::vector<std::optional<PdfEditOperationResult>> slots(ops.size());
    PathSet failed_outputs;
    for (const std::size_t i : order) {
        const PdfEditOperation& op = ops[i];
        // Taken from the operation as requested, before redirection, so that these paths can be
        // compared with `intermediates` and `failed_outputs`, which hold requested paths too.
        const auto planned = resolved_outputs(root, op);
        auto mark_failed = [&] {
            for (const auto& p : planned) failed_outputs.insert(p);
        };
        // If A writes x.pdf, B turns x.pdf into y.pdf and C reads y.pdf, a failure of A skips B. B
        // then marks y.pdf as failed, which skips C in turn. A failed output matters here only if
        // it is also an intermediate.
        if (!intermediates.empty() && any_in_both(resolved_inputs(root, op), intermediates, failed_outputs)) {
            mark_failed();
            slots[i] = PdfEditOperationResult{i, false, std::string(kSkippedMessage), {}, false};
            continue;
        }
        const PdfEditOperation runnable =
            redirects.empty() ? op : redirect_operation_to_intermediates(op, root, redirects);
        auto written = execute_pdf_operation(root, granted, runnable, temp_folder, delimiter);
        if (!written) {
            mark_failed();
            slots[i] = PdfEditOperationResult{i, false, written.error().display(), {}, false};
            continue;
        }
        // An operation whose outputs are all intermediates succeeds with no paths and its last
        // flag set. A split with one intermediate part and one lasting part goes on below and
        // reports just the lasting one.
        if (!planned.empty() && !intermediates.empty() && all_in(planned, intermediates)) {
            slots[i] = PdfEditOperationResult{i, true, std::nullopt, {}, true};
            continue;
        }
        // Files in the run's folder are gone when the run ends; only lasting outputs are reported.
        std::vector<std::string> reported;
        for (auto& t : filter_execution_paths(*written, root, root_paths(granted), temp_folder)) {
            if (!temp_folder || !lies_in(t, *temp_folder)) reported.push_back(std::move(t));
        }
        slots[i] = PdfEditOperationResult{i, true, std::nullopt, std::move(reported), false};
    }
    // Restores request order. An operation that `order` did not name has an empty slot and gets no
    // row.
    for (auto& slot : slots) {
        if (slot) outcome.rows.push_back(std::move(*slot));
    }
    return outcome;
}

}  // namespace ondrel::pdf
