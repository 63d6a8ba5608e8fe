/*
 * Walks the operations of a batch in the sequence order_operations gives, checking for each its
 * sources, then its outputs, then its page count and page arguments. The first failure fills that
 * operation's row and the walk goes on with the next. Two things carry over between operations:
 * `working`, the copy in which moved outputs are rewritten, and `claimed`, the outputs of
 * operations that passed, which later ones may name as sources. Rows are returned by position in
 * the request, not in the sequence of the walk.
 */
#include "services/pdf/validate/sync.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <set>

#include "base/text/lossy_path.hpp"
#include "services/fs/grant_registry.hpp"
#include "services/fs/naming.hpp"
#include "services/path_validator/picked_root.hpp"
#include "services/pdf/execute/plan.hpp"
#include "services/pdf/graph/paths.hpp"
#include "services/pdf/graph/topo.hpp"
#include "services/pdf/validate/page_checks.hpp"

namespace ondrel::pdf {

namespace {

// `pages` is filled when the count succeeded but the page checks then refused the arguments;
// earlier failures leave it empty.
PdfEditValidationResult failed_row(std::size_t i, std::string message, std::optional<std::uint32_t> pages = {}) {
    return {i, false, std::move(message), pages};
}

// An existing source must lie inside the picked root and the grant, links resolved; a planned one (an
// output accepted earlier in this batch) may lie through its folder. Both obey the picked root's rules,
// as the run will check them again.
Status check_input(const Path& input, const Path& root, const std::vector<Path>& granted, const PathSet& claimed) {
    if (auto ok = require_absolute(input); !ok) return ok;
    // The disk is asked before the batch, so a path that is both an existing file and a planned
    // output is held to the rule for existing sources.
    if (path_is_file(input)) {
        if (auto ok = ensure_under_root(input, root); !ok) return ok;
        if (auto ok = ensure_under_any_root(granted, input); !ok) return ok;
    } else if (claimed.contains(input)) {
        if (auto ok = ensure_under_root_or_parent(input, root); !ok) return ok;
        if (auto ok = ensure_under_any_root_or_parent(granted, input); !ok) return ok;
    } else {
        // A reader of an operation that failed also ends here, because failed outputs are never
        // claimed, unless a file of that name is on disk.
        return fail(AppError::path_validation("Source file does not exist: " + text::path_to_string_lossy(input)));
    }
    return validate_path_in_picked_root(input, root);
}

// An output gets the same tests as a planned source, since neither needs to exist yet.
Status check_output(const Path& output, const Path& root, const std::vector<Path>& granted) {
    if (auto ok = require_absolute(output); !ok) return ok;
    if (auto ok = ensure_under_root_or_parent(output, root); !ok) return ok;
    if (auto ok = ensure_under_any_root_or_parent(granted, output); !ok) return ok;
    return validate_path_in_picked_root(output, root);
}

// Operation i and every operation that reads its planned outputs, directly or down a chain.
std::vector<std::size_t> dependents_of(std::size_t i, const Path& root, const std::vector<PdfEditOperation>& ops) {
    // Built afresh on each call from the operations as they now stand, because earlier moves may
    // have changed their paths.
    const auto graph = build_operation_graph(root, ops);
    std::set<std::size_t> reached{i};
    std::deque<std::size_t> queue{i};
    // Marks an operation when it is queued, so one reached by two routes is handled once and a
    // cycle cannot keep the loop running. For a chain 0 to 1 to 2, starting at 0 answers {0, 1,
    // 2}, in ascending order from the set.
    std::vector<bool> visited(ops.size(), false);
    visited[i] = true;
    while (!queue.empty()) {
        const std::size_t v = queue.front();
        queue.pop_front();
        for (std::size_t c : graph[v]) {
            if (visited[c]) continue;
            visited[c] = true;
            reached.insert(c);
            queue.push_back(c);
        }
    }
    return {reached.begin(), reached.end()};
}

// With both fields empty there was no source to count, which is not a failure.
struct Counted {
    std::optional<std::uint32_t> pages;
    std::optional<std::string> failure;
};

Counted count_sources(const PdfEditOperation& op, const std::vector<Path>& inputs) {
    if (std::holds_alternative<Merge>(op)) {
        // Summed in 64 bits so that passing the 32-bit limit is seen: 4294967295 + 1 is 4294967296
        // here, where 32 bits would wrap to 0. The test after each source also keeps the cast
        // below from losing anything.
        std::uint64_t sum = 0;
        for (const auto& in : inputs) {
            auto n = count_pdf_pages(in);
            if (!n) return {std::nullopt, n.error().display()};
            sum += *n;
            if (sum > std::numeric_limits<std::uint32_t>::max()) {
                return {std::nullopt, std::string("merge: combined page count overflow")};
            }
        }
        return {static_cast<std::uint32_t>(sum), std::nullopt};
    }
    // The other kinds take their count from the first source alone; without one the page checks
    // run unbounded.
    if (inputs.empty()) return {std::nullopt, std::nullopt};
    auto n = count_pdf_pages(inputs.front());
    if (!n) return {std::nullopt, n.error().display()};
    return {*n, std::nullopt};
}

}  // namespace

Result<ValidatePdfEditsResponse> validate_edits_blocking(ValidatePdfEditsRequest request, const Path& root,
                                                         const std::vector<Path>& granted) {
    if (auto ok = validate_picked_root(Path(request.picked_root)); !ok) {
        return fail(AppError::plan_validation(ok.error()));
    }
    auto delimiter = validate_delimiter(request.delimiter);
    if (!delimiter) return fail(delimiter.error());

    const auto order = order_operations(root, request.operations);
    // Moves are written to this copy, which is also what the response returns; the sequence above
    // comes from the request as it was sent.
    std::vector<PdfEditOperation> working = request.operations;
    std::vector<std::optional<PdfEditValidationResult>> slots(working.size());
    PathSet claimed;

    for (const std::size_t i : order) {
        // Copied at its turn, not earlier, so its sources already carry the new names given to
        // outputs of operations before it.
        const PdfEditOperation op = working[i];
        const auto inputs = resolved_inputs(root, op);
        bool input_failed = false;
        for (const auto& in : inputs) {
            if (auto ok = check_input(in, root, granted, claimed); !ok) {
                slots[i] = failed_row(i, ok.error().display());
                input_failed = true;
                break;
            }
        }
        if (input_failed) continue;

        // Holds the claimed paths plus this operation's own outputs, so two outputs of one
        // operation are also compared with each other. It is dropped if the operation fails,
        // leaving `claimed` as it was.
        PathSet accepted_here = claimed;
        std::vector<Path> accepted;
        bool output_failed = false;
        const std::size_t output_count = operation_output_texts(working[i]).size();
        for (std::size_t j = 0; j < output_count && !output_failed; ++j) {
            const std::string text = operation_output_texts(working[i])[j];
            const Path requested = resolve_under_root(root, text);
            if (auto ok = check_output(requested, root, granted); !ok) {
                slots[i] = failed_row(i, ok.error().display());
                output_failed = true;
                break;
            }
            auto resolution =
                resolve_output_path(requested, *delimiter, accepted_here, OutputCollisionPolicy::RejectBatchDuplicate);
            if (!resolution) return fail(resolution.error());
            if (std::holds_alternative<BatchDuplicate>(*resolution)) {
                slots[i] = failed_row(i, "Duplicate output path with another operation in this batch: " +
                                             text::path_to_string_lossy(requested));
                output_failed = true;
                break;
            }
            const Path final_path = std::get<Path>(*resolution);
            // The requested name could not be used as it was. If operation 0 writes out.pdf and
            // operation 1 reads it, both texts must change, or operation 1 would still name the
            // requested path.
            if (!path_eq(final_path, requested)) {
                const std::string new_text = relative_to_root(root, text, final_path);
                // dependents_of runs once, before the first rewrite, while the readers and the
                // output still share the requested path. Asked after the output had changed, the
                // graph could no longer link them by that path.
                for (const std::size_t a : dependents_of(i, root, working)) {
                    // The operation's own sources keep their names: only the moved output changes.
                    if (a == i) {
                        replace_output_text(working[i], j, new_text);
                    } else {
                        replace_operation_path(working[a], root, requested, new_text, false, 0);
                    }
                }
            }
            accepted_here.insert(final_path);
            accepted.push_back(final_path);
        }
        if (output_failed) continue;

        // One source that is still planned leaves the whole count unknown, even for a merge whose
        // other sources exist, and the page checks then run unbounded. An operation without
        // sources counts as true here.
        const bool counted = std::all_of(inputs.begin(), inputs.end(), [](const Path& p) { return path_is_file(p); });
        std::optional<std::uint32_t> pages;
        if (counted) {
            auto c = count_sources(working[i], inputs);
            if (c.failure) {
                slots[i] = failed_row(i, *c.failure);
                continue;
            }
            pages = c.pages;
        }
        // Runs last, since the presence of `pages` chooses between the bounded and the unbounded
        // checks.
        if (auto message = check_operation_pages(working[i], pages)) {
            slots[i] = failed_row(i, *message, pages);
            continue;
        }
        // Claimed only now that sources, outputs and pages have all passed; claiming sooner would
        // let later operations read from one that was refused.
        for (const auto& p : accepted) claimed.insert(p);
        slots[i] = PdfEditValidationResult{i, true, std::nullopt, pages};
    }

    ValidatePdfEditsResponse response;
    // Slots are indexed by place in the request, which restores that sequence; an index the walk
    // did not fill is skipped.
    for (auto& slot : slots) {
        if (slot) response.results.push_back(std::move(*slot));
    }
    response.operations = std::move(working);
    return response;
}

}  // namespace ondrel::pdf
