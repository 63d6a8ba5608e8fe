#include "services/path_validator/containment.hpp"

#include <unistd.h>

#include "platform/fs/file_status.hpp"
#include "platform/fs/path_components.hpp"
#include "platform/fs/resolution_memo.hpp"

namespace ondrel {

namespace {

AppError outside() { return AppError::path_validation("Path is outside allowed root"); }
AppError io_failure(const AppError& e) { return AppError::path_validation(e.message()); }

std::filesystem::path absolute_against_cwd(const std::filesystem::path& p) {
    if (pathc::is_absolute(p)) return p;
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    if (ec) return p;
    return pathc::join(cwd, p);
}

// Canonical form of an existing prefix, which must still lie under the root.
// `w` is a canonical folder with one part added or removed, so only a link can change it.
Result<std::filesystem::path> resolve_step(const std::filesystem::path& w, const std::filesystem::path& root) {
    if (auto entry = symlink_metadata(w); entry && !entry->is_link) return w;
    if (!path_exists(w)) {
        // A link that cannot be followed says nothing about where its target will be: refuse to walk
        // through it (it may only be the last part).
        return w;
    }
    auto c = canonicalize(w);
    if (!c) return fail(io_failure(c.error()));
    if (!pathc::starts_with(*c, root)) return fail(outside());
    return c;
}

}  // namespace

Status validate_path_under_root(const std::filesystem::path& path_in, const std::filesystem::path& root) {
    auto r = canonicalize(root);
    if (!r) return fail(io_failure(r.error()));
    const std::filesystem::path R = *r;
    const std::filesystem::path path = absolute_against_cwd(path_in);

    // Candidate.
    std::filesystem::path C;
    bool resolved = true;  // C is the path's canonical form, or its folder's with the last name added
    if (path_exists(path)) {
        auto c = canonicalize(path);
        if (!c) return fail(io_failure(c.error()));
        C = *c;
    } else if (auto parent = pathc::parent(path); pathc::is_absolute(path) && parent && path_exists(*parent)) {
        const auto name = pathc::file_name(path);
        if (!name) return fail(AppError::path_validation("Path has no file name"));
        auto pc = canonicalize(*parent);
        if (!pc) return fail(io_failure(pc.error()));
        C = pathc::join(*pc, *name);
    } else {
        C = path;
        resolved = false;
    }
    // While a memo holds the answers, the prefixes of a resolved candidate are real folders as the memo saw
    // them: the walk below would only replay those answers and reach C itself.
    if (resolved && ResolutionMemo::current()) return pathc::starts_with(C, R) ? Status{} : fail(outside());

    // Remainder below R.
    std::filesystem::path T;
    if (!pathc::is_absolute(C)) {
        T = C;
    } else if (auto rel = pathc::relative_to(C, R)) {
        T = *rel;
    } else if (path_exists(C)) {
        auto k = canonicalize(C);
        if (!k) return fail(io_failure(k.error()));
        auto krel = pathc::relative_to(*k, R);
        if (!krel) return fail(outside());
        T = *krel;
    } else {
        std::optional<std::filesystem::path> A = C;
        while (A && !A->empty() && !path_exists(*A)) A = pathc::parent(*A);
        if (!A || A->empty()) return fail(outside());
        auto k = canonicalize(*A);
        if (!k) return fail(io_failure(k.error()));
        auto krel = pathc::relative_to(*k, R);
        if (!krel) return fail(outside());
        T = pathc::join_relative(*krel, *pathc::relative_to(C, *A));
    }

    // Walk from R, resolving every existing prefix as soon as it is reached.
    std::filesystem::path W = R;
    const auto parts = pathc::split(T).parts;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part == ".") continue;
        if (part == "..") {
            if (pathc::equal(W, R)) return fail(outside());
            W = *pathc::parent(W);
        } else {
            W = pathc::join(W, part);
            // A dangling link before the last part could later lead anywhere.
            if (i + 1 < parts.size() && !path_exists(W) && entry_exists(W)) return fail(outside());
        }
        auto step = resolve_step(W, R);
        if (!step) return fail(step.error());
        W = *step;
        if (!pathc::starts_with(W, R)) return fail(outside());
    }

    // End point, resolved once more.
    if (path_exists(W)) {
        auto c = canonicalize(W);
        if (!c) return fail(io_failure(c.error()));
        return pathc::starts_with(*c, R) ? Status{} : fail(outside());
    }
    for (;;) {
        auto up = pathc::parent(W);
        if (!up || up->empty()) return fail(AppError::path_validation("Could not validate path under allowed root"));
        W = *up;
        if (path_exists(W)) break;
    }
    auto c = canonicalize(W);
    if (!c) return fail(io_failure(c.error()));
    return pathc::starts_with(*c, R) ? Status{} : fail(outside());
}

}  // namespace ondrel
