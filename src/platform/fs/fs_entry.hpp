#pragma once
// What a file operation acts on. A plain entry is a path as the system resolves it; an anchored entry
// is a path below a folder that was opened when it was checked: each call resolves its parent folder
// again from that handle without leaving it, and refuses a parent that is no longer the folder the
// checks approved. A folder swapped for a link after the checks then fails the call instead of
// redirecting it.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fs/beneath.hpp"

namespace ondrel {

// A folder below an anchor, held open for the calls made in it, and the folder it was opened from.
struct HeldFolder {
    UniqueFd fd;
    FileIdentity identity;
    std::shared_ptr<const HeldFolder> up;  // null when it lies directly in the anchor
    std::string name;                      // its entry in `up` (or in the anchor)
};

// A folder opened once, with the canonical path it was opened at.
struct DirAnchor {
    UniqueFd fd;
    std::filesystem::path canonical;
    FileIdentity identity;
    bool on_network_filesystem = false;  // asked once, when it was opened

    // Whether the folder `dir` (on device `dev`, below this one) is on a network file system: asked once
    // per device for as long as the anchor lives.
    bool network_device(int dir, dev_t dev) const;

    // The folder `below` (names only) held open, every folder from the anchor down to it found in place
    // just now: each still the entry, not a link, that was opened under its name. Opened name by name with
    // no link followed when it is not held yet. Null when a part is a link, "." or "..", or cannot be
    // opened: the caller then resolves the path itself. A bounded number of folders is held at a time.
    std::shared_ptr<const HeldFolder> held_folder(std::string_view below,
                                                  const std::optional<FileIdentity>& seen = std::nullopt) const;

    // The folder is still the one opened at its canonical path (not moved away, trashed or replaced).
    bool at_its_path() const;
    // `folder`, held below this one, is still name by name the entry it was opened as.
    bool in_place(const HeldFolder& folder) const;

private:
    mutable std::mutex mutex_;
    mutable std::map<dev_t, bool> network_by_device_;
    mutable std::map<std::string, std::shared_ptr<const HeldFolder>, std::less<>> held_;
};

// The calling thread's pauses: a folder that checks found in place stands for the calls the thread makes
// before it next pauses (a wait for a file's release, a retry's delay). Whoever pauses says so first.
void note_pause();

// statfs f_type of a network or user-space file system.
bool is_network_filesystem_type(long f_type);

// 0 or an errno value.
int open_anchor(const std::filesystem::path& canonical_dir, std::shared_ptr<const DirAnchor>& out);

// Errors of anchored resolution that are no system errno: shown by `fs_error_text`.
inline constexpr int kLeftAnchor = 0x10000 | 18;    // the path would leave the opened folder
inline constexpr int kChangedSinceCheck = 0x20000;  // the parent folder is no longer the one checked
inline constexpr int kChangedSinceCopy = 0x30000;   // the name no longer gives the file that was copied
// os_error_text, with the two codes above in words.
std::string fs_error_text(int err);

class FsEntry {
public:
    // A plain path.
    FsEntry(const std::filesystem::path& p);  // NOLINT: every path is a plain entry
    FsEntry(const char* p) : FsEntry(std::filesystem::path(p)) {}
    FsEntry(const std::string& p) : FsEntry(std::filesystem::path(p)) {}
    // `below` holds names only; `shown` is the text callers wrote. The parent's identity, when it exists
    // now, is what later calls insist on.
    static FsEntry anchored(std::shared_ptr<const DirAnchor> anchor, std::filesystem::path below,
                            std::filesystem::path shown);
    // The same, where the checks have just looked the folder up by its path entry by entry, no link met,
    // and found `seen_folder`: a folder held open that is that object needs no further asking.
    static FsEntry anchored(std::shared_ptr<const DirAnchor> anchor, std::filesystem::path below,
                            std::filesystem::path shown, const std::optional<FileIdentity>& seen_folder);
    // The same, for an entry of a folder the caller has held since its checks found it: `parent` is that
    // folder's identity, which later calls insist on, and `network` whether its file system is a network one.
    static FsEntry anchored_in(std::shared_ptr<const DirAnchor> anchor, std::filesystem::path below,
                               std::filesystem::path shown, FileIdentity parent, bool network);

    // The path as callers wrote it: logs, messages and results use it.
    const std::filesystem::path& shown() const { return shown_; }
    bool is_anchored() const { return anchor_ != nullptr; }
    // For an anchored entry: its folder's file system is a network one (asked per device).
    bool on_network_filesystem() const { return network_.value_or(anchor_ && anchor_->on_network_filesystem); }
    const DirAnchor* anchor() const { return anchor_.get(); }
    const std::shared_ptr<const DirAnchor>& anchor_handle() const { return anchor_; }
    const std::filesystem::path& below() const { return below_; }
    // The path the system would resolve for it: the plain path, or the anchor's canonical path joined
    // with the names below it.
    std::filesystem::path system_path() const;
    // The same object under another text, for a later call: a folder the checks found in place counts
    // for the calls made right after them, not for this one, which asks again.
    FsEntry shown_as(std::filesystem::path shown) const& {
        FsEntry e = *this;
        e.shown_ = std::move(shown);
        e.found_in_place_.reset();
        return e;
    }
    FsEntry shown_as(std::filesystem::path shown) && {
        shown_ = std::move(shown);
        found_in_place_.reset();
        return std::move(*this);
    }
    // The folder that holds it, as an entry of the same kind.
    FsEntry folder() const;
    // The same folder with another last name (`shown` is the new text).
    FsEntry with_name(const std::string& name, std::filesystem::path shown) const;

    // The parent folder as a handle (AT_FDCWD for a plain entry, the anchor's own handle for an entry
    // directly in it) and the last name. 0 or an errno value.
    struct Parent {
        UniqueFd fd;  // set only when the parent was opened for this call
        int dir = -100;
        std::string name;
        std::shared_ptr<const HeldFolder> held;  // keeps `dir` open when it is a held folder
        // A handle of the caller's own on the parent folder (opened or duplicated); 0 or an errno value.
        int take(UniqueFd& out);
    };
    int parent(Parent& out) const;
    // The same, for a second entry of one call: an entry in the same checked folder as `sibling` takes
    // the folder `sibling_parent` resolved for it a moment ago.
    int parent_beside(const FsEntry& sibling, const Parent& sibling_parent, Parent& out) const;
    // The item itself resolved below the anchor (links followed while they stay below it).
    int open(int flags, UniqueFd& out) const;

private:
    FsEntry() = default;
    std::shared_ptr<const DirAnchor> anchor_;
    std::filesystem::path below_;
    std::filesystem::path shown_;
    std::optional<FileIdentity> parent_identity_;
    std::optional<bool> network_;
    // The parent, held open, that the checks' own lookup has just met: the calls of the operation they
    // approved act in it without asking once more whether it is still in place.
    std::shared_ptr<const HeldFolder> found_in_place_;
    const std::uint64_t* found_on_thread_ = nullptr;  // that thread's pause count
    std::uint64_t found_before_pause_ = 0;            // its value when the folder was found
};

}  // namespace ondrel
