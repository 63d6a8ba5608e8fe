/*
 * Turns a checked path into a folder handle and a last name, so that later calls act in the folder
 * the checks approved. open_anchor opens the top folder; FsEntry::anchored records the identity of
 * an entry's parent below it; parent() later finds that folder again from the cheapest source that
 * still holds and compares identities when one was recorded. Entries share one DirAnchor, whose
 * caches of held folders and per-device answers change under its mutex. A per-thread pause count
 * limits how long a folder found in place may be used without asking again.
 */
#include "platform/fs/fs_entry.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <cerrno>

#include "base/app_error.hpp"
#include "platform/fs/path_components.hpp"

namespace ondrel {

// `out` is assigned only after every field is filled, so a failure leaves the caller's pointer as
// it was.
int open_anchor(const std::filesystem::path& canonical_dir, std::shared_ptr<const DirAnchor>& out) {
    auto anchor = std::make_shared<DirAnchor>();
    if (const int err = open_directory_handle(canonical_dir, anchor->fd); err != 0) return err;
    const auto id = identity_of(anchor->fd.get());
    if (!id) return errno;
    anchor->canonical = canonical_dir;
    anchor->identity = *id;
    struct statfs sf {};
    // A failed fstatfs counts as a local file system and does not fail the open.
    anchor->on_network_filesystem = ::fstatfs(anchor->fd.get(), &sf) == 0 && is_network_filesystem_type(sf.f_type);
    out = std::move(anchor);
    return 0;
}

bool is_network_filesystem_type(long f_type) {
    // Magic numbers of network and user-space file systems (statfs f_type).
    static constexpr long kNetworkTypes[] = {
        0x6969,       // NFS
        0x517B,       // SMB
        0xFF534D42L,  // CIFS
        0xFE534D42L,  // SMB2
        0x65735546,   // FUSE
        0x01021997,   // 9P
        0x5346414F,   // AFS
        0x00C36400,   // Ceph
        0x73757245,   // Coda
    };
    for (const long t : kNetworkTypes) {
        if (f_type == t) return true;
    }
    return false;
}

// The lock is held across fstatfs, so two threads cannot both ask for one device. A failed call is
// remembered as false for the anchor's life. `dir` must really lie on `dev`: the pair is stored
// unchecked.
bool DirAnchor::network_device(int dir, dev_t dev) const {
    std::lock_guard lock(mutex_);
    if (const auto it = network_by_device_.find(dev); it != network_by_device_.end()) return it->second;
    struct statfs sf {};
    const bool network = ::fstatfs(dir, &sf) == 0 && is_network_filesystem_type(sf.f_type);
    network_by_device_.emplace(dev, network);
    return network;
}

namespace {
// Its address also marks the thread: an entry stores `&pauses` with the value, and parent()
// compares both.
thread_local std::uint64_t pauses = 0;
}  // namespace

// After this, counts recorded earlier on this thread no longer match, so parent() goes back to
// held_folder, which looks the names up again.
void note_pause() { ++pauses; }

namespace {
// Enough for the folders a plan works in at a time; more would only hold descriptors.
constexpr std::size_t kHeldFolders = 64;
}  // namespace

bool DirAnchor::at_its_path() const {
    struct stat st {};
    return ::stat(canonical.c_str(), &st) == 0 && FileIdentity{st.st_dev, st.st_ino} == identity;
}

// Walks from the folder up to the anchor, looking each name up in its holder's handle. For "a/b"
// it checks b in a, then a in the anchor; checking b alone would miss that a itself was moved,
// since b still lies inside it.
bool DirAnchor::in_place(const HeldFolder& folder) const {
    for (const HeldFolder* f = &folder; f != nullptr; f = f->up.get()) {
        const int dir = f->up ? f->up->fd.get() : fd.get();
        if (entry_identity(dir, f->name.c_str()) != f->identity) return false;
    }
    return true;
}

std::shared_ptr<const HeldFolder> DirAnchor::held_folder(std::string_view below,
                                                         const std::optional<FileIdentity>& seen) const {
    if (below.empty() || below.front() == '/') return nullptr;
    std::shared_ptr<const HeldFolder> folder;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = held_.find(below); it != held_.end()) folder = it->second;
    }
    if (folder) {
        // When the caller has just met this very object, the walk through in_place is skipped.
        if ((seen && folder->identity == *seen) || in_place(*folder)) return folder;
        // Moved, replaced or swapped for a link since it was opened: never used again.
        std::lock_guard lock(mutex_);
        // The lock was released during the check, so another thread may have stored a fresh folder
        // here; only the one found stale is erased.
        if (const auto it = held_.find(below); it != held_.end() && it->second == folder) held_.erase(it);
        return nullptr;
    }
    pathc::PartCursor parts(below);
    std::string_view part;
    std::shared_ptr<const HeldFolder> up;
    while (parts.next(part)) {
        if (part == "." || part == "..") return nullptr;
        const std::string_view prefix(below.data(), parts.position());
        std::shared_ptr<const HeldFolder> held;
        {
            std::lock_guard lock(mutex_);
            if (const auto it = held_.find(prefix); it != held_.end()) held = it->second;
        }
        // A held prefix no longer in place falls through and is opened again, replacing its map
        // entry. Each check walks to the anchor: for "a/b/c" with "a" and "a/b" held, that is 1 +
        // 2 lookups before c is opened.
        if (held && in_place(*held)) {
            up = std::move(held);
            continue;
        }
        auto next = std::make_shared<HeldFolder>();
        next->name = std::string(part);
        const int dir = up ? up->fd.get() : fd.get();
        // With O_DIRECTORY and O_NOFOLLOW a link fails here instead of yielding a handle on the
        // link. O_PATH needs no read permission on the folder.
        const int opened = ::openat(dir, next->name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (opened < 0) return nullptr;
        next->fd = UniqueFd(opened);
        const auto id = identity_of(opened);
        if (!id) return nullptr;
        next->identity = *id;
        next->up = std::move(up);
        up = std::move(next);
        std::lock_guard lock(mutex_);
        // At 64 entries the whole map is dropped before the insert. Folders in use stay open
        // through the callers' pointers and the `up` chain.
        if (held_.size() >= kHeldFolders) held_.clear();
        held_.insert_or_assign(std::string(prefix), up);
    }
    return up;
}

std::string fs_error_text(int err) {
    if (err == kLeftAnchor) return "Path leads outside the folder it was checked in";
    if (err == kChangedSinceCheck) return "Folder was replaced after the path was checked";
    if (err == kChangedSinceCopy) return "File was changed or replaced after it was copied";
    return os_error_text(err);
}

FsEntry::FsEntry(const std::filesystem::path& p) : shown_(p) {}

FsEntry FsEntry::anchored(std::shared_ptr<const DirAnchor> anchor, std::filesystem::path below,
                          std::filesystem::path shown) {
    return anchored(std::move(anchor), std::move(below), std::move(shown), std::nullopt);
}

// Does not report failure: if the parent cannot be resolved now, `parent_identity_` stays empty
// and parent() has nothing to compare with later.
FsEntry FsEntry::anchored(std::shared_ptr<const DirAnchor> anchor, std::filesystem::path below,
                          std::filesystem::path shown, const std::optional<FileIdentity>& seen_folder) {
    FsEntry e;
    e.anchor_ = std::move(anchor);
    e.below_ = std::move(below);
    e.shown_ = std::move(shown);
    const auto up = pathc::parent_text(e.below_).value_or(std::string());
    if (up.empty()) {
        // Directly in the opened folder: its handle is the parent, nothing to resolve.
        e.parent_identity_ = e.anchor_->identity;
        e.network_ = e.anchor_->on_network_filesystem;
        return e;
    }
    if (auto held = e.anchor_->held_folder(up, seen_folder)) {
        e.parent_identity_ = held->identity;
        e.network_ = e.anchor_->network_device(held->fd.get(), held->identity.dev);
        if (seen_folder && held->identity == *seen_folder) {
            e.found_in_place_ = std::move(held);
            e.found_on_thread_ = &pauses;
            e.found_before_pause_ = pauses;
        }
        return e;
    }
    UniqueFd dir;
    if (open_beneath(e.anchor_->fd.get(), up, O_PATH | O_DIRECTORY, dir) == 0) {
        e.parent_identity_ = identity_of(dir.get());
        if (e.parent_identity_) e.network_ = e.anchor_->network_device(dir.get(), e.parent_identity_->dev);
    }
    return e;
}

// Makes no system call; identity and network flag are taken as the caller gives them.
FsEntry FsEntry::anchored_in(std::shared_ptr<const DirAnchor> anchor, std::filesystem::path below,
                             std::filesystem::path shown, FileIdentity parent, bool network) {
    FsEntry e;
    e.anchor_ = std::move(anchor);
    e.below_ = std::move(below);
    e.shown_ = std::move(shown);
    e.parent_identity_ = parent;
    e.network_ = network;
    return e;
}

std::filesystem::path FsEntry::system_path() const {
    if (!anchor_) return shown_;
    return pathc::join_relative(anchor_->canonical, below_);
}

FsEntry FsEntry::folder() const {
    auto shown_up = pathc::parent(shown_).value_or(std::filesystem::path());
    // A bare name such as "x" has no parent text, so its folder is ".".
    if (!anchor_) return FsEntry(shown_up.empty() ? std::filesystem::path(".") : shown_up);
    return anchored(anchor_, pathc::parent(below_).value_or(std::filesystem::path()), std::move(shown_up));
}

FsEntry FsEntry::with_name(const std::string& name, std::filesystem::path shown) const {
    if (!anchor_) return FsEntry(std::move(shown));
    // The copy keeps the parent's identity, network answer and found folder, all of which hold for
    // any name in the same folder.
    FsEntry e = *this;
    e.below_ = pathc::join(pathc::parent(below_).value_or(std::filesystem::path()), name);
    e.shown_ = std::move(shown);
    return e;
}

int FsEntry::parent(Parent& out) const {
    if (!anchor_) {
        // The whole path serves as the name, so an *at call resolves it from the working directory
        // as a plain path call would.
        out.dir = AT_FDCWD;
        out.name = shown_.native();
        return shown_.empty() ? ENOENT : 0;
    }
    const auto name = pathc::file_name(below_);
    if (!name) return EINVAL;
    const auto up = pathc::parent_text(below_).value_or(std::string());
    if (up.empty()) {
        // The opened folder itself: the same object whatever its path names now.
        out.dir = anchor_->fd.get();
        out.name = *name;
        return 0;
    }
    // Only on the thread that found it, before that thread's next pause.
    if (found_in_place_ && found_on_thread_ == &pauses && found_before_pause_ == pauses) {
        out.dir = found_in_place_->fd.get();
        out.name = *name;
        out.held = found_in_place_;
        return 0;
    }
    // A folder held open and found in place answers without a resolution of its path.
    if (auto held = anchor_->held_folder(up); held && (!parent_identity_ || held->identity == *parent_identity_)) {
        out.dir = held->fd.get();
        out.name = *name;
        out.held = std::move(held);
        return 0;
    }
    const int err = open_beneath(anchor_->fd.get(), up, O_PATH | O_DIRECTORY, out.fd);
    // Translated because a bare EXDEV would read as a rename across file systems.
    if (err == EXDEV) return kLeftAnchor;
    if (err != 0) return err;
    // An identity that cannot be read compares unequal too, and is refused.
    if (parent_identity_ && identity_of(out.fd.get()) != parent_identity_) return kChangedSinceCheck;
    out.dir = out.fd.get();
    out.name = *name;
    return 0;
}

// Shares only when anchor, known identity and parent text all agree: "a/x" and "a/y" do, "a/x" and
// "b/y" resolve separately. `out.dir` may be borrowed from `sibling_parent.fd`, so
// `sibling_parent` must outlive its use.
int FsEntry::parent_beside(const FsEntry& sibling, const Parent& sibling_parent, Parent& out) const {
    if (!anchor_ || anchor_ != sibling.anchor_ || !parent_identity_ || parent_identity_ != sibling.parent_identity_) {
        return parent(out);
    }
    const auto name = pathc::file_name(below_);
    const auto up = pathc::parent_text(below_);
    const auto sibling_up = pathc::parent_text(sibling.below_);
    if (!name || !up || !sibling_up || *up != *sibling_up) return parent(out);
    out.dir = sibling_parent.dir;
    out.name = *name;
    out.held = sibling_parent.held;
    return 0;
}

// Once `fd` is moved out, `dir` stays usable only while the new owner keeps it open. A plain
// entry's AT_FDCWD is no descriptor to duplicate, so it returns fcntl's error.
int FsEntry::Parent::take(UniqueFd& out) {
    if (fd.valid()) {
        out = std::move(fd);
        return 0;
    }
    const int copy = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return errno;
    out = UniqueFd(copy);
    return 0;
}

// No mode is passed to the plain open, so `flags` must not ask for creation. The anchored branch
// enforces staying below the anchor and does not compare `parent_identity_`.
int FsEntry::open(int flags, UniqueFd& out) const {
    if (!anchor_) {
        if (shown_.empty()) return ENOENT;
        const int fd = ::open(shown_.c_str(), flags | O_CLOEXEC);
        if (fd < 0) return errno;
        out = UniqueFd(fd);
        return 0;
    }
    const int err = open_beneath(anchor_->fd.get(), below_, flags, out);
    return err == EXDEV ? kLeftAnchor : err;
}

}  // namespace ondrel
