/*
 * Carries out file operations with Linux system calls. Some calls take a plain-path route for an
 * entry that is not anchored; otherwise the code opens the entry, or resolves its parent folder to
 * a handle and acts on the one name in it. For a move, copy_source_exclusive keeps the opened
 * source in the caller's CopySource between calls, and remove_copied_file later unlinks the name
 * only if its state still equals the copied one. The object holds no state of its own.
 */
#include "platform/fs/fs_system.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/entry_files.hpp"
#include "platform/fs/exclusive_copy.hpp"
#include "platform/fs/file_status.hpp"
#include "platform/fs/lease_probe.hpp"
#include "platform/fs/path_components.hpp"
#include "platform/fs/rename_no_replace.hpp"
#include "platform/fs/trash.hpp"
#include "platform/fs/trash_at.hpp"

namespace ondrel {

namespace {

// The anchored folders of a call, resolved now; the errno when one cannot be.
int parents(const FsEntry& a, FsEntry::Parent& pa, const FsEntry& b, FsEntry::Parent& pb) {
    // The order matters: the second folder is resolved beside the first, so `pa` must be filled
    // before it is passed on.
    if (const int err = a.parent(pa); err != 0) return err;
    return b.parent_beside(a, pa, pb);
}

}  // namespace

bool FsSystem::exists(const FsEntry& p) {
    if (!p.is_anchored()) return path_exists(p.shown());
    UniqueFd fd;
    return p.open(O_PATH, fd) == 0;
}

PresenceAnswer FsSystem::presence(const FsEntry& p) {
    FsEntry::Parent parent;
    int err = p.parent(parent);
    if (err == 0) {
        struct stat st {};
        if (::fstatat(parent.dir, parent.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return {Presence::Yes, {}};
        // A folder that could not be resolved and a failed lookup share the tests below: a missing
        // parent gives ENOENT and so No, while EACCES on either gives Error.
        err = errno;
    }
    if (err == ENOENT || err == ENOTDIR) return {Presence::No, {}};
    return {Presence::Error, fs_error_text(err)};
}

ExclusiveProbe FsSystem::probe_exclusive(const FsEntry& p) {
    if (!p.is_anchored()) return probe_write_lease(p.shown());
    UniqueFd fd;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer. A failed open answers Other,
    // which callers read as go ahead.
    if (p.open(O_RDONLY | O_NONBLOCK | O_NOCTTY, fd) != 0) return ExclusiveProbe::Other;
    return probe_write_lease_fd(fd.get());
}

std::optional<std::uint32_t> FsSystem::placeholder_attributes(const FsEntry&) { return std::nullopt; }

bool FsSystem::on_network_filesystem(const FsEntry& p) {
    if (p.is_anchored()) return p.on_network_filesystem();
    std::filesystem::path probe = p.shown();
    while (!probe.empty()) {
        struct statfs sf {};
        // Any failure of statfs moves one folder up, not just a missing entry: for /a/b/c with
        // only /a present, the third try answers.
        if (::statfs(probe.c_str(), &sf) == 0) return is_network_filesystem_type(static_cast<long>(sf.f_type));
        auto up = pathc::parent(probe);
        // "/" has no parent and a one-part relative path has an empty one; both end the walk, and
        // the answer is then false.
        if (!up || up->empty()) break;
        probe = *up;
    }
    return false;
}

int FsSystem::rename_no_replace(const FsEntry& from, const FsEntry& to) {
    FsEntry::Parent a, b;
    if (const int err = parents(from, a, to, b); err != 0) return err;
    return rename_no_replace_at(a.dir, a.name.c_str(), b.dir, b.name.c_str());
}

int FsSystem::copy_file_exclusive(const FsEntry& from, const FsEntry& to) {
    if (!from.is_anchored() && !to.is_anchored()) return ondrel::copy_file_exclusive(from.shown(), to.shown());
    UniqueFd in;
    if (const int err = from.open(O_RDONLY | O_NOCTTY | O_NOFOLLOW, in); err != 0) return err;
    FsEntry::Parent b;
    if (const int err = to.parent(b); err != 0) return err;
    return copy_file_exclusive_at(in.get(), b.dir, b.name.c_str());
}

int FsSystem::copy_source_exclusive(const FsEntry& from, CopySource& source, const FsEntry& to) {
    // Later calls with the same `source` skip the open, so another try under a new target name
    // copies the same file even if `from` now names a different one.
    if (!source.fd.valid()) {
        // A link in the source's place is not copied (as the anchored copy never follows one).
        const int flags = O_RDONLY | O_NOCTTY | O_NONBLOCK | (from.is_anchored() ? O_NOFOLLOW : 0);
        UniqueFd opened;
        if (const int err = from.open(flags, opened); err != 0) return err;
        struct stat st {};
        if (::fstat(opened.get(), &st) != 0) return errno;
        if (S_ISDIR(st.st_mode)) return EISDIR;
        if (!S_ISREG(st.st_mode)) return EINVAL;
        // Handed over only after the type checks: a refused file is closed on return and leaves
        // source.fd invalid, so the next call opens again.
        source.fd = std::move(opened);
    }
    FsEntry::Parent b;
    if (const int err = to.parent(b); err != 0) return err;
    return copy_open_source_at(source, b.dir, b.name.c_str(), kChangedSinceCopy);
}

int FsSystem::remove_file(const FsEntry& p) { return remove_entry_file(p); }

int FsSystem::remove_copied_file(const FsEntry& p, const CopiedState& copied) {
    FsEntry::Parent parent;
    if (const int err = p.parent(parent); err != 0) return err;
    struct stat st {};
    if (::fstatat(parent.dir, parent.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    // The state read is that of the name itself, so a link put in the file's place is compared as
    // a link, not as its target.
    if (!(copied_state_of(st) == copied)) return kChangedSinceCopy;
    return ::unlinkat(parent.dir, parent.name.c_str(), 0) == 0 ? 0 : errno;
}

int FsSystem::create_directories(const FsEntry& p) { return create_entry_directories(p); }

Result<void> FsSystem::move_to_trash(const FsEntry& p) {
    if (!p.is_anchored()) return trash_item(p.shown());
    // The real path is what a restore puts it back to.
    const std::filesystem::path real = p.system_path();
    FsEntry::Parent parent;
    if (const int err = p.parent(parent); err != 0) return fail(AppError::io(fs_error_text(err)));
    // Into the home trash when it is on the same file system, else its own file system's trash: both by
    // one rename from the checked folder, never by a path.
    if (auto done = trash_entry_at(parent.dir, parent.name.c_str(), real)) return std::move(*done);
    return trash_entry_in_top_folder(parent.dir, parent.name.c_str(), real);
}

FsSystem& default_fs_system() {
    static FsSystem system;
    return system;
}

}  // namespace ondrel
