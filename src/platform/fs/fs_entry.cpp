#include "platform/fs/fs_entry.hpp"

#include <fcntl.h>
#include <sys/statfs.h>

#include <cerrno>

#include "platform/fs/path_components.hpp"
#include "services/app_error.hpp"

namespace ondrel {

int open_anchor(const std::filesystem::path& canonical_dir, std::shared_ptr<const DirAnchor>& out) {
    auto anchor = std::make_shared<DirAnchor>();
    if (const int err = open_directory_handle(canonical_dir, anchor->fd); err != 0) return err;
    const auto id = identity_of(anchor->fd.get());
    if (!id) return errno;
    anchor->canonical = canonical_dir;
    anchor->identity = *id;
    struct statfs sf {};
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

bool DirAnchor::network_device(int dir, dev_t dev) const {
    std::lock_guard lock(mutex_);
    if (const auto it = network_by_device_.find(dev); it != network_by_device_.end()) return it->second;
    struct statfs sf {};
    const bool network = ::fstatfs(dir, &sf) == 0 && is_network_filesystem_type(sf.f_type);
    network_by_device_.emplace(dev, network);
    return network;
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
    FsEntry e;
    e.anchor_ = std::move(anchor);
    e.below_ = std::move(below);
    e.shown_ = std::move(shown);
    const auto up = pathc::parent(e.below_).value_or(std::filesystem::path());
    if (up.empty()) {
        // Directly in the opened folder: its handle is the parent, nothing to resolve.
        e.parent_identity_ = e.anchor_->identity;
        e.network_ = e.anchor_->on_network_filesystem;
        return e;
    }
    UniqueFd dir;
    if (open_beneath(e.anchor_->fd.get(), up, O_PATH | O_DIRECTORY, dir) == 0) {
        e.parent_identity_ = identity_of(dir.get());
        if (e.parent_identity_) e.network_ = e.anchor_->network_device(dir.get(), e.parent_identity_->dev);
    }
    return e;
}

std::filesystem::path FsEntry::system_path() const {
    if (!anchor_) return shown_;
    return pathc::join_relative(anchor_->canonical, below_);
}

FsEntry FsEntry::folder() const {
    auto shown_up = pathc::parent(shown_).value_or(std::filesystem::path());
    if (!anchor_) return FsEntry(shown_up.empty() ? std::filesystem::path(".") : shown_up);
    return anchored(anchor_, pathc::parent(below_).value_or(std::filesystem::path()), std::move(shown_up));
}

FsEntry FsEntry::with_name(const std::string& name, std::filesystem::path shown) const {
    if (!anchor_) return FsEntry(std::move(shown));
    FsEntry e = *this;
    e.below_ = pathc::join(pathc::parent(below_).value_or(std::filesystem::path()), name);
    e.shown_ = std::move(shown);
    return e;
}

int FsEntry::parent(Parent& out) const {
    if (!anchor_) {
        out.dir = AT_FDCWD;
        out.name = shown_.native();
        return shown_.empty() ? ENOENT : 0;
    }
    const auto name = pathc::file_name(below_);
    if (!name) return EINVAL;
    const auto up = pathc::parent(below_).value_or(std::filesystem::path());
    if (up.empty()) {
        // The opened folder itself: the same object whatever its path names now.
        out.dir = anchor_->fd.get();
        out.name = *name;
        return 0;
    }
    const int err = open_beneath(anchor_->fd.get(), up, O_PATH | O_DIRECTORY, out.fd);
    if (err == EXDEV) return kLeftAnchor;
    if (err != 0) return err;
    if (parent_identity_ && identity_of(out.fd.get()) != parent_identity_) return kChangedSinceCheck;
    out.dir = out.fd.get();
    out.name = *name;
    return 0;
}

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
