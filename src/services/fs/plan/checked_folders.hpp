#pragma once
// The folders of one plan run whose paths, written in canonical form, have passed every check of a step,
// held open where those checks found them and watched from then on: what the rename fast path
// (`fast_rename.hpp`) acts in. For a root that is a folder, the checks of a path written as its canonical
// form answer for its folder alone: an ordinary name below it (neither "." nor "..", not beginning with
// '.', no link in its place) changes none of their verdicts. So a later rename
// or move between two such folders needs no check of its own, for as long as the watch has seen none of
// them, nor any folder above them, moved, removed or replaced, and no mount come or go.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/fs/folder_watch.hpp"
#include "platform/fs/fs_entry.hpp"
#include "services/path_validator/resolved_path.hpp"

namespace ondrel::plan {

struct FsPlanStep;

// A path cut at its last separator: "<folder>/<name>", the name neither empty nor beginning with '.'.
struct FolderAndName {
    std::string_view folder;
    std::string_view name;
};
std::optional<FolderAndName> folder_and_name(std::string_view text);

struct CheckedFolder {
    std::shared_ptr<const DirAnchor> anchor;
    std::shared_ptr<const HeldFolder> held;  // null: the anchor itself
    std::string below;                       // its names below the anchor, "" for the anchor itself
    FileIdentity identity;
    bool source = false;       // a name in it has passed a step's source checks
    bool destination = false;  // and a step's destination checks

    int fd() const { return held ? held->fd.get() : anchor->fd.get(); }
    // The entry `name` of this folder, shown as `shown`, for the calls of the full checks.
    FsEntry entry(std::string_view name, std::filesystem::path shown) const;
};

class CheckedFolders {
public:
    // `enabled`: the run's roots are folders that resolved, and its calls may be made directly.
    explicit CheckedFolders(bool enabled) : enabled_(enabled) {}

    // The folders of a rename or move step whose checks have just passed that are not known yet, read
    // before its resolved paths are handed on: none when both are known already or its paths are not
    // written in canonical form.
    struct NewFolders {
        std::string from_folder;
        std::string to_folder;
    };
    std::optional<NewFolders> new_folders(const FsPlanStep& step, const ResolvedPath& from,
                                          const ResolvedPath& to) const;
    // The same step's entries: each folder they act in, held open on a local file system, is watched and
    // found in place once more, and then known.
    void add(const NewFolders& folders, const FsEntry& source, const FsEntry& destination);

    // The folder written `folder`, known for the role; null when it is not (the watch is not asked).
    std::shared_ptr<const CheckedFolder> find(std::string_view folder, bool as_source);
    // Whether everything known still is where it was found; when not, nothing is known any more.
    bool in_place();
    // Nothing is known any more: the folders are checked again by the steps that come.
    void forget();

private:
    bool add_folder(const std::string& folder, const FsEntry& entry, bool as_source);

    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };

    bool enabled_;
    std::unique_ptr<FolderWatch> watch_;
    std::unordered_map<std::string, std::shared_ptr<CheckedFolder>, TextHash, std::equal_to<>> known_;
    std::unordered_set<const DirAnchor*> watched_anchors_;
    std::shared_ptr<const CheckedFolder> last_;  // the folder found last, asked first
    std::string last_text_;
};

}  // namespace ondrel::plan
