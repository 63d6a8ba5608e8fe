#pragma once
// A path resolved once for all the checks of one step. Below a folder whose canonical form the run
// already holds, the names as written are looked up one entry at a time (lstat); when none of them is a
// link and at most the last is missing, that lookup is the whole of what realpath and stat would answer,
// so every containment and picked-root check of the step is answered from this one value. Anything
// else (a relative path, a link or a missing folder on the way, "..") keeps only its text, and the
// checks resolve it in full.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ondrel {

// A run's root as the run resolved it when it started.
struct ResolvedRoot {
    std::filesystem::path text;                      // as the request wrote it
    std::optional<std::filesystem::path> canonical;  // realpath, when it resolved
    bool is_dir = false;                             // the canonical form names a directory
    std::size_t depth = 0;                           // parts of the text

    static ResolvedRoot of(const std::filesystem::path& root);
};

class ResolvedPath {
public:
    // `folders`: roots whose canonical form is known; the deepest one written as a prefix of `text` is
    // the start of the lookup. The text is kept as given (a temporary is moved in).
    static ResolvedPath of(std::filesystem::path text, const std::vector<ResolvedRoot>& folders);
    // The same for a second path of the step: when it is written in the same folder as `sibling`, which
    // was resolved just before, that folder's lookup is taken from it and only the last name is looked up.
    static ResolvedPath of(std::filesystem::path text, const std::vector<ResolvedRoot>& folders,
                           const ResolvedPath& sibling);
    // The same for a destination whose last name is decided by an operation that never replaces: that
    // name is not looked up and counts as free, so the checks answer as for a free name; a caller must
    // check it again once it is found taken (`name_looked_up()` false). A name beginning with '.' is
    // looked up all the same: whether it is a file decides its checks.
    static ResolvedPath free_name_beside(std::filesystem::path text, const std::vector<ResolvedRoot>& folders,
                                         const ResolvedPath& sibling);

    const std::filesystem::path& text() const { return text_; }
    // The text handed on; the resolved answers stay.
    std::filesystem::path take_text() && { return std::move(text_); }
    // The answers below are known; otherwise only the text is.
    bool resolved() const { return location_.has_value(); }
    bool exists() const { return exists_; }
    bool name_looked_up() const { return name_looked_up_; }
    bool is_dir() const { return is_dir_; }
    // The canonical path of an existing item, or the canonical folder of a missing one with its name;
    // kept as text, since the checks only read it.
    const std::string& location() const { return *location_; }
    // The device and inode of the folder that holds it, as the lookup met it, when that folder lies below
    // the start of the lookup.
    struct FolderIdentity {
        dev_t dev = 0;
        ino_t ino = 0;
    };
    const std::optional<FolderIdentity>& folder_identity() const { return folder_identity_; }

private:
    static ResolvedPath beside(std::filesystem::path text, const std::vector<ResolvedRoot>& folders,
                               const ResolvedPath& sibling, bool look_up_name);

    std::filesystem::path text_;
    std::optional<std::string> location_;
    std::optional<FolderIdentity> folder_identity_;
    bool exists_ = false;
    bool is_dir_ = false;
    bool name_looked_up_ = true;
};

}  // namespace ondrel
