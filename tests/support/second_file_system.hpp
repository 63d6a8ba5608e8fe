#pragma once
// Mounts for tests: a namespace of the test's own, and a tmpfs mounted on a folder of the test's own for as
// long as it lives (the tests run as root where mounting is possible; elsewhere they skip with the reason).

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace ondrel::testing {

// Puts this test process in a mount namespace of its own, nothing shared with the one it came from: mounts
// that tests running beside it make are not seen here, nor its own there. False where that is not allowed
// (not root, or other threads running).
inline bool own_mount_namespace() {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

class SecondFileSystem {
public:
    explicit SecondFileSystem(std::filesystem::path at) : at_(std::move(at)) {
        std::filesystem::create_directories(at_);
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16m,mode=0755") == 0;
        error_ = errno;
    }
    ~SecondFileSystem() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SecondFileSystem(const SecondFileSystem&) = delete;
    SecondFileSystem& operator=(const SecondFileSystem&) = delete;
    bool mounted() const { return mounted_; }
    std::string why_not() const { return std::string("cannot mount a tmpfs here: ") + std::strerror(error_); }

private:
    std::filesystem::path at_;
    bool mounted_ = false;
    int error_ = 0;
};

}  // namespace ondrel::testing
