#pragma once
// The folders a run is confined to (the picked root and the granted roots), opened once when the run
// starts. A path that passed its checks becomes an entry below the deepest of them that holds it, so the
// operation acts inside that folder whatever happens to the path's text afterwards.

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/app_error.hpp"
#include "platform/fs/fs_entry.hpp"
#include "services/path_validator/resolved_path.hpp"

namespace ondrel {

// The folder a granted path is reached through (the path itself when it names a folder, else the folder
// that holds it, links followed) and the object that folder is now. None when the path names nothing.
struct GrantedFolder {
    std::filesystem::path canonical;
    FileIdentity identity;
};
std::optional<GrantedFolder> granted_folder_of(const std::filesystem::path& root);

// A root as the grant holds it: its path as granted and the folder it is reached through, as the grant
// last found that folder. Whoever opens the root checks that the folder opened is still this one.
struct HeldRoot {
    std::filesystem::path path;
    FileIdentity folder;
    bool operator==(const HeldRoot&) const = default;
};
// The root with the folder it reaches now; none when it names nothing.
std::optional<HeldRoot> hold_root(const std::filesystem::path& root);
// Those of the roots that name something, in order.
std::vector<HeldRoot> hold_roots(const std::vector<std::filesystem::path>& roots);
std::vector<std::filesystem::path> root_paths(const std::vector<HeldRoot>& roots);

class CheckedRoots {
public:
    // Each granted root is opened (a granted file as its folder) and kept only when the folder opened is
    // the one the grant holds: a root replaced since, or gone, holds no entries. `own` are folders of the
    // program's own (a run's private folder), taken as they are.
    explicit CheckedRoots(const std::vector<HeldRoot>& granted, const std::vector<std::filesystem::path>& own = {});
    // With the folder a batch is confined to, kept only where it is, lies below or holds a granted folder
    // as that was opened.
    CheckedRoots(const std::filesystem::path& picked_root, const std::vector<HeldRoot>& granted);

    // The entry of a checked path: its folder resolved once (links followed, as the checks did), its last
    // name kept as it is. PathOutsideGrant with the path's text when no opened root holds it.
    Result<FsEntry> entry_for(const std::filesystem::path& checked) const;
    // The checked item itself opened with `flags` (as for openat): an opened root as it is, anything
    // below one resolved from its handle without leaving it. 0, an errno value, or kLeftAnchor when no
    // opened root holds it or the resolution would leave the root.
    int open(const std::filesystem::path& checked, int flags, UniqueFd& out) const;
    // Both entries of a step, their locations resolved first and each opened root that holds them asked
    // once whether it is still in place. The first path's error comes first.
    Result<std::pair<FsEntry, FsEntry>> entries_for(const std::filesystem::path& first,
                                                    const std::filesystem::path& second) const;
    // The same for paths the step's checks resolved: a resolved location is used as it is, and the
    // texts become the entries' own.
    Result<FsEntry> entry_for(const ResolvedPath& checked) const;
    Result<std::pair<FsEntry, FsEntry>> entries_for(ResolvedPath first, ResolvedPath second) const;

private:
    // Where a checked path lies, as its checks resolved it: a resolved location as it is, anything else
    // worked out into `own`. Null when it cannot be.
    const std::string* locate(const ResolvedPath& checked, std::optional<std::filesystem::path>& own) const;
    // The entry below the deepest opened root that holds `location` strictly below it and is still in
    // place; `in_place` keeps each root's answer for the step.
    Result<FsEntry> entry_below(std::filesystem::path checked, const std::string* location,
                                std::vector<signed char>& in_place,
                                const std::optional<FileIdentity>& seen_folder = std::nullopt) const;
    void add_granted(const HeldRoot& root);
    void add_picked(const std::filesystem::path& picked_root);
    void add_own(const std::filesystem::path& folder);
    void order_by_depth();

    std::vector<std::shared_ptr<const DirAnchor>> anchors_;
    std::vector<std::size_t> by_depth_;  // indices of anchors_, deepest canonical path first, ties in order
};

}  // namespace ondrel
