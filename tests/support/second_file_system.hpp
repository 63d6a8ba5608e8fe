#pragma once
// A tmpfs mounted on a folder of the test's own for as long as it lives (the tests run as root where
// mounting is possible; elsewhere they skip with the reason).

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace ondrel::testing {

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
