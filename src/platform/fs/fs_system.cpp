#include "platform/fs/fs_system.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/fs/file_status.hpp"
#include "platform/fs/path_components.hpp"
#include "platform/fs/rename_no_replace.hpp"
#include "platform/fs/exclusive_copy.hpp"
#include "platform/fs/lease_probe.hpp"
#include "platform/fs/trash.hpp"

namespace ondrel {

bool FsSystem::exists(const std::filesystem::path& p) { return path_exists(p); }

PresenceAnswer FsSystem::presence(const std::filesystem::path& p) {
    struct stat st {};
    if (!p.empty() && ::lstat(p.c_str(), &st) == 0) return {Presence::Yes, {}};
    const int err = p.empty() ? ENOENT : errno;
    if (err == ENOENT || err == ENOTDIR) return {Presence::No, {}};
    return {Presence::Error, os_error_text(err)};
}

ExclusiveProbe FsSystem::probe_exclusive(const std::filesystem::path& p) { return probe_write_lease(p); }

std::optional<std::uint32_t> FsSystem::placeholder_attributes(const std::filesystem::path&) { return std::nullopt; }

bool FsSystem::on_network_filesystem(const std::filesystem::path& p) {
    // Magic numbers of network and user-space file systems (statfs f_type).
    static constexpr std::array<long, 9> kNetworkTypes = {
        0x6969,              // NFS
        0x517B,              // SMB
        0xFF534D42L,         // CIFS
        0xFE534D42L,         // SMB2
        0x65735546,          // FUSE
        0x01021997,          // 9P
        0x5346414F,          // AFS
        0x00C36400,          // Ceph
        0x73757245,          // Coda
    };
    std::filesystem::path probe = p;
    while (!probe.empty()) {
        struct statfs sf {};
        if (::statfs(probe.c_str(), &sf) == 0) {
            for (const long t : kNetworkTypes) {
                if (static_cast<long>(sf.f_type) == t) return true;
            }
            return false;
        }
        auto up = pathc::parent(probe);
        if (!up || up->empty()) break;
        probe = *up;
    }
    return false;
}

int FsSystem::rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ondrel::rename_no_replace(from, to);
}

int FsSystem::copy_file_exclusive(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ondrel::copy_file_exclusive(from, to);
}

int FsSystem::remove_file(const std::filesystem::path& p) { return ::unlink(p.c_str()) == 0 ? 0 : errno; }

int FsSystem::create_directories(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    return ec ? ec.value() : 0;
}

Result<void> FsSystem::move_to_trash(const std::filesystem::path& p) { return trash_item(p); }

FsSystem& default_fs_system() {
    static FsSystem system;
    return system;
}

}  // namespace ondrel
