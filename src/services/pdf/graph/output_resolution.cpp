/*
 * Picks output names that collide neither with the disk nor with names already claimed in the
 * batch. The claimed set is shared state: each resolved name is added before the next is examined,
 * so the order of operations and outputs decides who keeps the plain name.
 */
#include "services/fs/naming.hpp"
#include "services/pdf/graph/paths.hpp"

namespace ondrel::pdf {

Result<Path> next_free_output_name(const Path& path, char32_t delimiter, const PathSet& claimed) {
    ReservedPaths reserved;
    for (const auto& p : claimed.items()) reserved.insert(p);
    return next_free_suffixed_name(path, delimiter, reserved);
}

// Under RejectBatchDuplicate a claimed name is answered as BatchDuplicate, while a name occupied
// only on disk still gets a suffix.
Result<OutputResolution> resolve_output_path(const Path& requested, char32_t delimiter, const PathSet& claimed,
                                             OutputCollisionPolicy policy) {
    const bool is_claimed = claimed.contains(requested);
    if (policy == OutputCollisionPolicy::RejectBatchDuplicate && is_claimed) return BatchDuplicate{};
    if (!is_claimed && !is_occupied(requested)) return requested;
    auto free_name = next_free_output_name(requested, delimiter, claimed);
    if (!free_name) return fail(free_name.error());
    return *free_name;
}

Result<PdfEditOperation> resolve_operation_outputs(const Path& root, const PdfEditOperation& op, char32_t delimiter,
                                                   PathSet& claimed) {
    PdfEditOperation copy = op;
    const std::size_t count = operation_output_texts(copy).size();
    for (std::size_t j = 0; j < count; ++j) {
        const std::string text = operation_output_texts(copy)[j];
        const Path requested = resolve_under_root(root, text);
        auto resolution = resolve_output_path(requested, delimiter, claimed, OutputCollisionPolicy::SuffixWhenOccupied);
        if (!resolution) return fail(resolution.error());
        // SuffixWhenOccupied never yields BatchDuplicate, so the variant holds a Path here.
        const Path final_path = std::get<Path>(*resolution);
        if (!path_eq(final_path, requested)) replace_output_text(copy, j, relative_to_root(root, text, final_path));
        // If two segments both ask for out.pdf, the first claims it and the second then gets a
        // suffixed name.
        claimed.insert(final_path);
    }
    return copy;
}

}  // namespace ondrel::pdf
