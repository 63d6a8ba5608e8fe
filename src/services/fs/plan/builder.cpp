/*
 * Turns proposed file changes into an ordered plan and changes nothing on disk. Each path is
 * checked against the picked root and the granted roots before it is looked up, and the first
 * failure ends the build without a plan. The simple entry point plans moves and renames only; the
 * organise one also takes folder creations and deletions, and refuses those that clash with the
 * moves. Both share build_fs_plan for the moves and make_plan for the finished record. Step order
 * carries meaning: folders are created first, then files move, then deletions run.
 */
#include "services/fs/plan/builder.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/time/rfc3339.hpp"
#include "platform/fs/resolution_memo.hpp"
#include "platform/random/uuid.hpp"
#include "services/fs/grant_registry.hpp"
#include "services/fs/io_retry.hpp"
#include "services/fs/operation_verification.hpp"
#include "services/fs/plan/plan_paths.hpp"
#include "services/path_validator/picked_root.hpp"
#include "services/path_validator/resolved_checks.hpp"
#include "services/path_validator/resolved_path.hpp"

namespace ondrel::plan {

namespace {

using std::filesystem::path;

// The dashes are dropped, leaving 32 hex digits for a step id.
std::string uuid_hex() {
    std::string u = new_uuid_v4();
    std::erase(u, '-');
    return u;
}

// Parents are equal when component-equal, or when neither path has one.
bool same_parent(const std::string& a, const std::string& b) {
    const auto pa = parent_text(a);
    const auto pb = parent_text(b);
    // With a parent missing on one side only, the paths are in different places and the answer is
    // false.
    if (!pa || !pb) return !pa && !pb;
    return components_equal(*pa, *pb);
}

// The roots resolved once for a whole plan, and each change's two paths once for all of its checks: the
// verdicts and texts of the checks of the paths' texts, without asking the system the same again.
class ChangeChecks {
public:
    ChangeChecks(const std::string& root, const Roots& granted) {
        picked_ = ResolvedRoot::of(root);
        granted_.reserve(granted.size());
        for (const auto& r : granted) granted_.push_back(ResolvedRoot::of(r.path));
        folders_ = granted_;
        // The picked root joins only the folders used for resolving. Keeping it out of granted_
        // matters, because otherwise any path under the picked root would pass the granted-root
        // checks.
        folders_.push_back(picked_);
        // The roots' answers stay for the plan; a path the resolution cannot answer asks the system itself.
        roots_memo_.seal();
    }

    Status check(const ProposedFileChange& c) const {
        // A path taking the checks' full road resolves its texts once for all of them.
        const ResolutionMemo memo;
        // The source is resolved first because the destination's resolution takes it as an input.
        const auto from = ResolvedPath::of(c.from_path, folders_);
        const auto to = ResolvedPath::of(c.to_path, folders_, from);
        // The first failing check supplies the error, so the order decides which message the
        // caller sees. The source must itself lie in the grant, while the destination may qualify
        // through its parent because it may not exist yet. Both must pass the picked root and the
        // granted roots.
        if (auto ok = ensure_path_in_grant(from, picked_); !ok) return ok;
        if (auto ok = ensure_path_or_parent_in_grant(to, picked_); !ok) return ok;
        if (auto ok = validate_path_in_picked_root(from, picked_); !ok) return ok;
        if (auto ok = validate_path_in_picked_root(to, picked_); !ok) return ok;
        if (auto ok = ensure_under_any_root(granted_, from); !ok) return ok;
        return ensure_under_any_root_or_parent(granted_, to);
    }

private:
    // Exists before the constructor body resolves the roots; check() uses a second memo that lasts
    // for one change only.
    ResolutionMemo roots_memo_;
    ResolvedRoot picked_;
    std::vector<ResolvedRoot> granted_;
    std::vector<ResolvedRoot> folders_;
};

}  // namespace

// Keys are taken from the member, since the parameter has been moved from. Repeats in the starting
// list stay in it; only add() filters.
FolderList::FolderList(std::vector<std::string> folders) : folders_(std::move(folders)) {
    for (const auto& f : folders_) keys_.insert(exact_path_key(f));
}

void FolderList::add(const std::string& folder) {
    // The insert tells whether the key is new, so a known folder is skipped and the list keeps
    // first-seen order.
    if (keys_.insert(exact_path_key(folder)).second) folders_.push_back(folder);
}

// Plans moves and renames in the order given. A first pass indexes every source, and a second
// checks each change, writes its step and notes a missing destination parent. The missing folders
// are handed back as a list, not as steps, so that the organise build can merge its own creations
// into them.
Result<PlanCore> build_fs_plan(const std::vector<ProposedFileChange>& changes,
                               const std::optional<std::vector<std::string>>& organize_ids,
                               const std::string& picked_root, const Roots& granted, const FsOperationConfig& config,
                               const FsEnv& env) {
    // Each normalised source with its change; the first repeat is the one named.
    std::unordered_map<std::string, std::size_t> source_index;
    source_index.reserve(changes.size());
    // This pass must finish before the next one starts, because the chain check there looks ahead
    // to sources of later changes.
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (!source_index.try_emplace(normalized_path_text_key(changes[i].from_path), i).second) {
            return fail(AppError::plan_validation("Multiple operations reference the same source file: " +
                                                  changes[i].from_path));
        }
    }

    PlanCore core;
    core.steps.reserve(changes.size());
    FolderList missing_parents;
    const ChangeChecks checks(picked_root, granted);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const auto& c = changes[i];
        // Comes before the existence check, so a path outside the roots is refused without being
        // looked up there.
        if (auto ok = checks.check(c); !ok) return fail(ok.error());
        if (!verify_path_exists(c.from_path, config, env)) {
            return fail(AppError::plan_validation("Source file does not exist: " + c.from_path));
        }
        // Both parts must match. A rename that changes only letter case has a different final name
        // and goes on.
        if (same_parent(c.from_path, c.to_path) && final_name(c.from_path) == final_name(c.to_path)) {
            return fail(AppError::plan_validation("Source and destination are the same: " + c.from_path));
        }
        // A later change whose source is this destination (sources are unique, so at most one).
        if (const auto later = source_index.find(normalized_path_text_key(c.to_path));
            later != source_index.end() && later->second > i) {
            // For A->B then B->C, B is the source at index 1, above 0, so the plan is refused. In
            // the order B->C then A->B, B has index 0 when change 1 is checked and has already
            // moved away, so that passes. A change that matches its own source key passes as well,
            // because its index is equal, not greater.
            return fail(AppError::plan_validation(
                "Chain renames (e.g. A->B then B->C) are not supported; use one operation with the final "
                "destination path"));
        }

        FsPlanStep step;
        const bool rename = same_parent(c.from_path, c.to_path);
        step.operation = rename ? FsOperation::Rename : FsOperation::Move;
        step.description = rename ? fmt::format("Rename {} -> {}", final_name(c.from_path).value_or(""),
                                                final_name(c.to_path).value_or(""))
                                  : fmt::format("Move {} -> {}", c.from_path, c.to_path);
        // Numbered by position in the input, so the ids are unique among the moves of one plan.
        step.id = fmt::format("step-{}", i);
        step.from_path = c.from_path;
        step.to_path = c.to_path;
        // The ids run parallel to the changes; a plan built without them leaves this field unset.
        if (organize_ids && i < organize_ids->size()) step.organize_operation_id = (*organize_ids)[i];
        core.steps.push_back(std::move(step));

        // Only the immediate parent: deeper missing folders are created with it.
        if (const auto parent = parent_text(c.to_path); parent && !parent->empty()) {
            // Tested on disk as it is now. Several files bound for one missing folder add it once.
            if (!verify_path_exists(*parent, config, env)) missing_parents.add(*parent);
        }
    }
    core.missing_parent_dirs = std::move(missing_parents).release();
    return core;
}

// Sorts by depth so that a parent is created before its children: "/r/a" comes before "/r/a/b"
// whatever the input order. The sort is stable, so folders of equal depth keep the order they were
// listed in.
std::vector<FsPlanStep> sorted_directory_list(const std::vector<std::string>& folders) {
    std::vector<FsPlanStep> steps;
    for (const auto& f : folders) {
        if (f.empty()) continue;
        FsPlanStep s;
        // Both kinds of slash become underscores in the id: "/r/a" gives "create-dir-_r_a". The
        // step's to_path keeps the real text.
        std::string id = f;
        std::replace(id.begin(), id.end(), '/', '_');
        std::replace(id.begin(), id.end(), '\\', '_');
        s.id = "create-dir-" + id;
        s.operation = FsOperation::CreateDirectory;
        s.to_path = f;
        s.description = "Create directory " + f;
        steps.push_back(std::move(s));
    }
    std::stable_sort(steps.begin(), steps.end(), [](const FsPlanStep& a, const FsPlanStep& b) {
        return separator_depth(a.to_path) < separator_depth(b.to_path);
    });
    return steps;
}

Status check_picked_root_on_disk(const std::string& picked_root) {
    struct stat st {};
    // stat follows links, so a link whose target is gone fails here as a missing root.
    if (::stat(picked_root.c_str(), &st) != 0) return fail(AppError::plan_validation("Picked root does not exist"));
    // Only whether the path resolves matters. With a null buffer realpath allocates the result,
    // which has to be freed here.
    char* resolved = ::realpath(picked_root.c_str(), nullptr);
    if (resolved == nullptr) return fail(AppError::plan_validation(os_error_text(errno)));
    std::free(resolved);
    return {};
}

FsPlan make_plan(std::vector<FsPlanStep> steps, const std::string& picked_root, const FsEnv& env) {
    FsPlan plan;
    plan.id = new_uuid_v4();
    plan.steps = std::move(steps);
    plan.picked_root = picked_root;
    // Taken from the environment's clock, the same one that times the waits.
    plan.created_at = time::format_rfc3339_utc(time::from_system_time(env.clock().wall_now()));
    return plan;
}

Result<FsPlan> build_plan_from_changes(const std::vector<ProposedFileChange>& changes, const std::string& picked_root,
                                       const Roots& granted, const FsOperationConfig& config, const FsEnv& env) {
    // Checked first, so a missing root is reported as such and not as a failure of the first
    // change.
    if (auto ok = check_picked_root_on_disk(picked_root); !ok) return fail(ok.error());
    auto core = build_fs_plan(changes, std::nullopt, picked_root, granted, config, env);
    if (!core) return fail(core.error());
    // Folder steps go in front, because a move needs its destination's parent to exist.
    auto steps = sorted_directory_list(core->missing_parent_dirs);
    for (auto& s : core->steps) steps.push_back(std::move(s));
    return make_plan(std::move(steps), picked_root, env);
}

namespace {

// The id is that of the requested operation and is copied to the step made from it.
struct PathEntry {
    std::string id;
    std::string path;
};

enum class Kind { File, Directory, Other };

Result<Kind> kind_of(const std::string& p, const FsOperationConfig& config, const FsEnv& env) {
    auto meta = metadata_with_retry(p, config, env);
    if (!meta) return fail(meta.error());
    if (meta->is_dir) return Kind::Directory;
    // A socket or device is neither kind, so it ends as Other, which the creation check and both
    // deletion checks refuse.
    if (S_ISREG(meta->mode)) return Kind::File;
    return Kind::Other;
}

}  // namespace

// First sorts the operations into moves, creations and deletions, checking their paths on the way.
// Then the moves are planned, creations are merged with the missing parents, and deletions are
// tested against the disk and against the moves. Only after all of that are the steps put
// together, so a refused request yields no partial plan.
Result<FsPlan> build_organize_execution(const std::string& picked_root, const std::string& tool_call_id,
                                        const std::vector<OrganizeExecuteOperation>& operations,
                                        const FsOperationConfig& config, const Roots& granted, const FsEnv& env) {
    if (auto ok = check_picked_root_on_disk(picked_root); !ok) return fail(ok.error());

    std::vector<ProposedFileChange> moves;
    // Filled in step with moves; build_fs_plan pairs the two by index, so a push to one without
    // the other would give steps the wrong ids.
    std::vector<std::string> move_ids;
    std::vector<PathEntry> creations, file_deletions, dir_deletions;
    const auto& root = picked_root;

    for (const auto& op : operations) {
        switch (op.operation) {
            case OrganizeOperationKind::CreateDirectory: {
                if (!op.destination_path) {
                    return fail(AppError::plan_validation("Missing destinationPath for createDirectory"));
                }
                const auto& d = *op.destination_path;
                // A folder to be created may not exist yet, so its parent can stand in for it in
                // both grant checks.
                if (auto ok = ensure_path_or_parent_in_grant(d, root); !ok) return fail(ok.error());
                if (auto ok = validate_path_in_picked_root(d, root); !ok) return fail(ok.error());
                if (auto ok = ensure_under_any_root_or_parent(granted, d); !ok) return fail(ok.error());
                creations.push_back({op.id, d});
                break;
            }
            case OrganizeOperationKind::DeleteFile:
            case OrganizeOperationKind::DeleteDirectory: {
                const bool is_file = op.operation == OrganizeOperationKind::DeleteFile;
                if (!op.source_path) {
                    return fail(AppError::plan_validation(is_file ? "Missing sourcePath for deleteFile"
                                                                  : "Missing sourcePath for deleteDirectory"));
                }
                const auto& s = *op.source_path;
                // What is deleted must lie in the grant itself; its parent does not count, unlike
                // for a creation.
                if (auto ok = ensure_path_in_grant(s, root); !ok) return fail(ok.error());
                if (auto ok = validate_path_in_picked_root(s, root); !ok) return fail(ok.error());
                if (auto ok = ensure_under_any_root(granted, s); !ok) return fail(ok.error());
                (is_file ? file_deletions : dir_deletions).push_back({op.id, s});
                break;
            }
            case OrganizeOperationKind::Move:
            case OrganizeOperationKind::Rename: {
                if (!op.source_path) return fail(AppError::plan_validation("Missing sourcePath for move/rename"));
                if (!op.destination_path) {
                    return fail(AppError::plan_validation("Missing destinationPath for move/rename"));
                }
                // Only the picked root is checked at this point. The grant checks for both paths
                // follow in build_fs_plan, which runs before any step is made.
                if (auto ok = validate_path_in_picked_root(*op.source_path, root); !ok) return fail(ok.error());
                if (auto ok = validate_path_in_picked_root(*op.destination_path, root); !ok) return fail(ok.error());
                moves.push_back({*op.source_path, *op.destination_path});
                move_ids.push_back(op.id);
                break;
            }
        }
    }

    auto core = build_fs_plan(moves, move_ids, picked_root, granted, config, env);
    if (!core) return fail(core.error());

    // Starts from the parents the moves need, so a creation naming one of them adds no second
    // step.
    FolderList to_create(std::move(core->missing_parent_dirs));
    for (const auto& c : creations) {
        // A folder that already exists needs no step and is passed over, while a file of that name
        // is an error.
        if (verify_path_exists(c.path, config, env)) {
            auto kind = kind_of(c.path, config, env);
            if (!kind) return fail(kind.error());
            if (*kind != Kind::Directory) {
                return fail(AppError::plan_validation("createDirectory path exists but is not a directory: " + c.path));
            }
        } else {
            to_create.add(c.path);
        }
    }

    if (!file_deletions.empty() || !dir_deletions.empty()) {
        std::unordered_set<std::string> move_sources;
        move_sources.reserve(moves.size());
        // These keys are the exact ones, as for the folder list; the destination test further down
        // uses normalised text keys.
        for (const auto& m : moves) move_sources.insert(exact_path_key(m.from_path));
        for (const auto& d : file_deletions) {
            if (move_sources.contains(exact_path_key(d.path))) {
                return fail(AppError::plan_validation("Cannot delete and move the same file: " + d.path));
            }
        }
        for (const auto& d : dir_deletions) {
            if (move_sources.contains(exact_path_key(d.path))) {
                return fail(AppError::plan_validation("Cannot delete and move the same directory: " + d.path));
            }
        }
    }

    for (const auto& d : file_deletions) {
        // Existence is asked first so that a missing file gets its own message before its kind is
        // read.
        if (!verify_path_exists(d.path, config, env)) {
            return fail(AppError::plan_validation("Source file does not exist: " + d.path));
        }
        auto kind = kind_of(d.path, config, env);
        if (!kind) return fail(kind.error());
        if (*kind != Kind::File) return fail(AppError::plan_validation("deleteFile path is not a file: " + d.path));
    }
    for (const auto& d : dir_deletions) {
        if (!verify_path_exists(d.path, config, env)) {
            return fail(AppError::plan_validation("Source directory does not exist: " + d.path));
        }
        auto kind = kind_of(d.path, config, env);
        if (!kind) return fail(kind.error());
        if (*kind != Kind::Directory) {
            return fail(AppError::plan_validation("deleteDirectory path is not a directory: " + d.path));
        }
    }

    if (!dir_deletions.empty()) {
        // Every folder that holds a destination answers the first move whose destination it holds.
        WithinIndex destinations;
        // Directory deletions run after the moves, so a file moved into such a folder would be
        // caught by the deletion. The index i leads back to the move, whose destination is named
        // in the error.
        for (std::size_t i = 0; i < moves.size(); ++i) destinations.add(moves[i].to_path, i);
        for (const auto& d : dir_deletions) {
            if (const auto hit = destinations.first_within(d.path)) {
                return fail(AppError::plan_validation(
                    fmt::format("Cannot delete directory {} because it contains move/rename destination {}", d.path,
                                moves[*hit].to_path)));
            }
        }
    }
    if (!file_deletions.empty()) {
        std::unordered_set<std::string> destinations;
        destinations.reserve(moves.size());
        // File deletions also follow the moves, so deleting a destination would remove the file
        // that had just arrived there.
        for (const auto& m : moves) destinations.insert(normalized_path_text_key(m.to_path));
        for (const auto& d : file_deletions) {
            if (destinations.contains(normalized_path_text_key(d.path))) {
                return fail(AppError::plan_validation(
                    fmt::format("Cannot delete file {} because it is also a move/rename destination", d.path)));
            }
        }
    }

    std::vector<FsPlanStep> file_steps;
    for (const auto& d : file_deletions) {
        // The deleted path fills both path fields of the step. The values are given by position,
        // so their order must match the fields of FsPlanStep.
        file_steps.push_back(
            {"delete-file-" + uuid_hex(), FsOperation::DeleteFile, d.path, d.path, "Delete file " + d.path, d.id});
    }
    // The reverse of the creation order: "/r/a/b" is deleted before "/r/a", so a folder's listed
    // subfolders are gone by its turn.
    std::stable_sort(dir_deletions.begin(), dir_deletions.end(), [](const PathEntry& a, const PathEntry& b) {
        return separator_depth(a.path) > separator_depth(b.path);
    });
    std::vector<FsPlanStep> dir_steps;
    for (const auto& d : dir_deletions) {
        dir_steps.push_back({"delete-dir-" + uuid_hex(), FsOperation::DeleteDirectory, d.path, d.path,
                             "Delete directory " + d.path, d.id});
    }

    auto steps = sorted_directory_list(to_create.folders());
    if (!creations.empty()) {
        std::unordered_map<std::string, const std::string*> creation_ids;  // the first creation of each folder
        // When two creations name the same folder, try_emplace keeps the id of the first. The
        // pointers lead into creations, which must not change while the map is in use.
        for (const auto& c : creations) creation_ids.try_emplace(exact_path_key(c.path), &c.id);
        for (auto& s : steps) {
            // A folder needed by a move and also requested gets the request's id; one that is only
            // a missing parent keeps none.
            if (const auto hit = creation_ids.find(exact_path_key(s.to_path)); hit != creation_ids.end()) {
                s.organize_operation_id = *hit->second;
            }
        }
    }
    // Moves come before the deletions so that files can leave a folder before it is deleted, and
    // file deletions come before directory deletions for the same reason.
    for (auto& s : core->steps) steps.push_back(std::move(s));
    for (auto& s : file_steps) steps.push_back(std::move(s));
    for (auto& s : dir_steps) steps.push_back(std::move(s));

    FsPlan plan = make_plan(std::move(steps), picked_root, env);
    // The tool call id goes into this log record only and is not stored in the plan.
    spdlog::debug("build_organize_execution plan {} toolCallId {}", plan.id, tool_call_id);
    return plan;
}

}  // namespace ondrel::plan
