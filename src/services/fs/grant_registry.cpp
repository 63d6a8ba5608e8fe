/*
 * Keeps each conversation's granted roots behind a random token and answers whether a path lies
 * within them. Two maps under one mutex carry the state: `grants_` from conversation to token and
 * roots, `tokens_` from token back to conversation; they have to change together. Lookups copy the
 * roots out under the lock and only then ask the file system whether a root still names its
 * granted folder. The free `ensure_` functions hold no state and apply the same containment tests
 * to roots the caller passes in, as plain, held or resolved paths.
 */
#include "services/fs/grant_registry.hpp"

#include <exception>

#include "base/text/lossy_path.hpp"
#include "platform/fs/file_status.hpp"
#include "platform/fs/path_components.hpp"
#include "platform/random/uuid.hpp"
#include "services/fs/checked_roots.hpp"
#include "services/path_validator/containment.hpp"
#include "services/path_validator/resolved_checks.hpp"

namespace ondrel {

namespace {

AppError poisoned_error() { return AppError::file_system("File-bank grant registry lock poisoned."); }
AppError outside_grant(const std::filesystem::path& p) {
    return AppError::path_outside_grant(text::path_to_string_lossy(p));
}
bool under(const std::filesystem::path& path, const std::filesystem::path& root) {
    return validate_path_under_root(path, root).has_value();
}
// A resolved path is within a root exactly when its location starts with the root's canonical form (the
// walk of the text would meet only the real folders that lookup met); a root that did not resolve holds
// nothing.
bool under(const ResolvedPath& path, const ResolvedRoot& root) {
    if (!root.canonical) return false;
    if (path.resolved()) return pathc::remainder(path.location(), root.canonical->native()).has_value();
    return under(path.text(), root.text);
}
// An empty parent counts as none, so callers never test containment with an empty path.
std::optional<std::filesystem::path> usable_parent(const std::filesystem::path& p) {
    auto up = pathc::parent(p);
    if (!up || up->empty()) return std::nullopt;
    return up;
}

// The text a check names in its error and whose parent it tries, for a path given as text or resolved.
const std::filesystem::path& text_of(const std::filesystem::path& p) { return p; }
const std::filesystem::path& text_of(const ResolvedPath& p) { return p.text(); }
const std::filesystem::path& text_of(const ResolvedRoot& r) { return r.text; }
const std::filesystem::path& text_of(const HeldRoot& r) { return r.path; }
bool under(const std::filesystem::path& path, const HeldRoot& root) { return under(path, root.path); }

// The path within one of the roots, or (when asked) its parent within one of them; the parent is a text
// and is checked as one.
template <class Root, class Path>
Status under_any_root(const std::vector<Root>& roots, const Path& path, bool or_parent) {
    // All roots are tried with the path itself before its parent is considered. An empty list of
    // roots holds nothing and ends in the error.
    for (const auto& root : roots) {
        if (under(path, root)) return {};
    }
    if (or_parent) {
        if (const auto parent = usable_parent(text_of(path))) {
            for (const auto& root : roots) {
                if (under(*parent, text_of(root))) return {};
            }
        }
    }
    return fail(outside_grant(text_of(path)));
}

// None when the folder cannot be determined. Two empty optionals compare equal, which is why
// still_granted first requires a recorded folder: without that, a root with no identity then or
// now would pass as unchanged.
std::optional<FileIdentity> folder_identity(const std::filesystem::path& root) {
    const auto folder = granted_folder_of(root);
    if (!folder) return std::nullopt;
    return folder->identity;
}

// The root's path names the folder that was granted (asked without the registry's lock held).
bool still_granted(const GrantedRoot& root) { return root.folder && folder_identity(root.path) == root.folder; }

// Maps the three outcomes of a check: true is success, false is PathOutsideGrant with the path's
// text, and a standard exception becomes PathValidation instead of reaching the caller.
template <class Check>
Status run_walk(const std::filesystem::path& path, Check&& check) {
    try {
        if (check()) return {};
    } catch (const std::exception& e) {
        return fail(AppError::path_validation(std::string("containment check failed: ") + e.what()));
    }
    return fail(outside_grant(path));
}

}  // namespace

// Runs `f` with the mutex held. An exception leaving `f` may have left the two maps out of step,
// so it poisons the registry before going on to the caller; an error that `f` returns does not.
// The mutex is not recursive, so `f` must not call guarded() or poisoned() again.
template <class F>
auto FileBankGrantRegistry::guarded(F&& f) const {
    std::lock_guard lock(mutex_);
    try {
        return f();
    } catch (...) {
        poisoned_ = true;
        throw;
    }
}

bool FileBankGrantRegistry::poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
}

Result<GrantedPaths> FileBankGrantRegistry::grant_paths(const std::string& conversation_id,
                                                        const std::vector<std::filesystem::path>& picks) {
    // What each pick names is looked at before the lock is taken.
    std::vector<std::optional<FileIdentity>> folders;
    folders.reserve(picks.size());
    // One entry per pick, empty ones included, so that folders[i] belongs to picks[i] in the loop
    // below.
    for (const auto& pick : picks) folders.push_back(folder_identity(pick));
    return guarded([&]() -> Result<GrantedPaths> {
        if (poisoned_) return fail(poisoned_error());
        auto it = grants_.find(conversation_id);
        // The first grant of a conversation makes its token and later grants keep it, so a token
        // already handed out also reaches roots added afterwards. The entry is made before the
        // picks are examined: if all of them are skipped, the caller still gets a valid token,
        // with no roots.
        if (it == grants_.end()) {
            std::string token = new_uuid_v4();
            // This copies the token, so it has to come before the move into the grant on the next
            // line.
            tokens_.emplace(token, conversation_id);
            it = grants_.emplace(conversation_id, ConversationGrant{std::move(token), {}}).first;
        }
        ConversationGrant& grant = it->second;
        GrantedPaths out{grant.token, {}};
        out.accepted.reserve(picks.size());
        for (std::size_t i = 0; i < picks.size(); ++i) {
            const auto& pick = picks[i];
            if (!folders[i] || !metadata(pick)) continue;
            const auto parent = usable_parent(pick);
            if (!parent) continue;
            // Looks for an equal path already granted, which keeps the roots free of duplicates.
            // Picking /a/x twice in one call adds one root: the second round finds it and only
            // refreshes its folder, while `accepted` lists the path twice. The pointer goes into
            // the vector and must not be used after a push_back, which could move the elements.
            GrantedRoot* held = nullptr;
            for (auto& r : grant.roots) {
                if (!held && pathc::equal(r.path, pick)) held = &r;
            }
            if (held) {
                held->folder = folders[i];
            } else {
                grant.roots.push_back({pick, *parent, folders[i]});
            }
            out.accepted.push_back(pick);
        }
        return out;
    });
}

// Answers in three ways: an error when poisoned, an empty optional for an unknown token, or a copy
// of the roots, which may be an empty list. The copy lets callers do slow file-system work without
// blocking other threads, at the price that a revocation made meanwhile is not noticed.
Result<std::optional<std::vector<GrantedRoot>>> FileBankGrantRegistry::roots_of(const std::string& token) const {
    return guarded([&]() -> Result<std::optional<std::vector<GrantedRoot>>> {
        if (poisoned_) return fail(poisoned_error());
        const auto t = tokens_.find(token);
        const auto g = t == tokens_.end() ? grants_.end() : grants_.find(t->second);
        if (g == grants_.end()) return std::optional<std::vector<GrantedRoot>>{};
        return std::optional<std::vector<GrantedRoot>>{g->second.roots};
    });
}

// A known token whose roots have all been replaced gives an empty list, not an error; only an
// unknown token is refused. Dereferencing the folder relies on still_granted having required it.
Result<std::vector<HeldRoot>> FileBankGrantRegistry::roots_for_token(const std::string& token) const {
    const auto roots = roots_of(token);
    if (!roots) return fail(roots.error());
    if (!*roots) return fail(AppError::path_outside_grant("grant token not recognized"));
    std::vector<HeldRoot> out;
    for (const auto& r : **roots) {
        if (still_granted(r)) out.push_back({r.path, *r.folder});
    }
    return out;
}

Result<GrantResolution> FileBankGrantRegistry::resolve_in_grant(const std::string& token,
                                                                const std::filesystem::path& path) const {
    const auto found = roots_of(token);
    if (!found) return fail(found.error());
    if (!*found) return fail(outside_grant(path));
    const auto& roots = **found;
    // Only the roots that could hold the path are asked whether they still name their folders: a call
    // per file of a grant of thousands of files stays one look at one folder.
    std::vector<bool> replaced(roots.size(), false);
    // Takes the first root, in grant order, that holds the path and still names its folder. If
    // roots 0 and 2 hold the path and root 0 was replaced, root 2 answers: its parent becomes
    // `picked_root`, and root 0 is left out of `granted_roots`. Root 1 was never asked, so it is
    // listed with the folder recorded when it was granted.
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (!under(path, roots[i].path)) continue;
        if (!still_granted(roots[i])) {
            replaced[i] = true;
            continue;
        }
        GrantResolution res{roots[i].parent, {}};
        for (std::size_t j = 0; j < roots.size(); ++j) {
            if (!replaced[j] && roots[j].folder) res.granted_roots.push_back({roots[j].path, *roots[j].folder});
        }
        return res;
    }
    return fail(outside_grant(path));
}

// Unknown conversations and a poisoned registry are passed over without an error.
void FileBankGrantRegistry::revoke_conversation(const std::string& conversation_id) {
    guarded([&] {
        if (poisoned_) return;
        const auto it = grants_.find(conversation_id);
        if (it == grants_.end()) return;
        // The token text lives in the grant, so it has to be used before the grant is erased.
        tokens_.erase(it->second.token);
        grants_.erase(it);
    });
}

// Both maps are filtered by the same set, so a grant and its token go together. An empty set drops
// every grant.
void FileBankGrantRegistry::retain_known_conversations(const std::set<std::string>& known) {
    guarded([&] {
        if (poisoned_) return;
        std::erase_if(grants_, [&](const auto& kv) { return !known.contains(kv.first); });
        std::erase_if(tokens_, [&](const auto& kv) { return !known.contains(kv.second); });
    });
}

// Unlike the `_in_grant` checks, the `ensure_under_` functions catch nothing: an exception thrown
// by the containment check reaches the caller.
Status ensure_under_root(const std::filesystem::path& path, const std::filesystem::path& root) {
    if (under(path, root)) return {};
    return fail(outside_grant(path));
}

Status ensure_under_any_root(const std::vector<std::filesystem::path>& roots, const std::filesystem::path& path) {
    return under_any_root(roots, path, false);
}

Status ensure_under_root_or_parent(const std::filesystem::path& path, const std::filesystem::path& root) {
    if (under(path, root)) return {};
    if (const auto parent = usable_parent(path); parent && under(*parent, root)) return {};
    return fail(outside_grant(path));
}

Status ensure_under_any_root_or_parent(const std::vector<std::filesystem::path>& roots,
                                       const std::filesystem::path& path) {
    return under_any_root(roots, path, true);
}

// Only the path of each held root is compared here; its folder identity plays no part in the
// answer.
Status ensure_under_any_root(const std::vector<HeldRoot>& roots, const std::filesystem::path& path) {
    return under_any_root(roots, path, false);
}

Status ensure_under_any_root_or_parent(const std::vector<HeldRoot>& roots, const std::filesystem::path& path) {
    return under_any_root(roots, path, true);
}

Status ensure_path_in_grant(const std::filesystem::path& path, const std::filesystem::path& root) {
    return run_walk(path, [&] { return under(path, root); });
}

// Shared by the plain and the resolved overloads. The parent is tested as text against the root's
// text in both, and a path without a usable parent is simply outside.
template <class Path, class Root>
Status path_or_parent_in_grant(const Path& path, const Root& root) {
    return run_walk(text_of(path), [&] {
        if (under(path, root)) return true;
        const auto parent = usable_parent(text_of(path));
        return parent && under(*parent, text_of(root));
    });
}

Status ensure_path_or_parent_in_grant(const std::filesystem::path& path, const std::filesystem::path& root) {
    return path_or_parent_in_grant(path, root);
}

Status ensure_path_in_grant(const ResolvedPath& path, const ResolvedRoot& root) {
    return run_walk(path.text(), [&] { return under(path, root); });
}

Status ensure_path_or_parent_in_grant(const ResolvedPath& path, const ResolvedRoot& root) {
    return path_or_parent_in_grant(path, root);
}

// With roots resolved beforehand, a caller can check many paths against them without resolving the
// roots again for each one.
Status ensure_under_any_root(const std::vector<ResolvedRoot>& roots, const ResolvedPath& path) {
    return under_any_root(roots, path, false);
}

Status ensure_under_any_root_or_parent(const std::vector<ResolvedRoot>& roots, const ResolvedPath& path) {
    return under_any_root(roots, path, true);
}

}  // namespace ondrel
