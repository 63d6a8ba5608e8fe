#pragma once
// A private temporary folder removed at the end of the test.

#include <filesystem>
#include <string>

namespace ondrel::testing {

class TempDir {
public:
    TempDir();
    // Inside `base` (created when missing) instead of the temporary folder.
    explicit TempDir(const std::filesystem::path& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

private:
    std::filesystem::path path_;
};

// A folder on the home's file system, where the desktop trash takes files (a tmpfs /tmp refuses them):
// "$HOME/tmp", or the temporary folder when HOME is not set.
std::filesystem::path trash_capable_base();

void write_file(const std::filesystem::path& p, const std::string& bytes);
std::string read_file(const std::filesystem::path& p);

}  // namespace ondrel::testing
