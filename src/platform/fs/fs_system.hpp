#pragma once
// The system calls of the verified file operations, behind one small interface so tests can script
// failures, held files and cloud placeholders. `default_fs_system()` is the real Linux one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "services/app_error.hpp"

namespace ondrel {

enum class Presence { Yes, No, Error };

struct PresenceAnswer {
    Presence answer = Presence::No;
    std::string error_text;  // set for Presence::Error
};

// What a try at exclusive access found.
enum class ExclusiveProbe {
    Free,   // nobody else has the file open
    Held,   // another open descriptor exists
    Other,  // the probe cannot tell (directory, no lease support, not ours): go ahead
};

class FsSystem {
public:
    virtual ~FsSystem() = default;

    // Metadata readable with links followed.
    virtual bool exists(const std::filesystem::path& p);
    // Is an entry there (a dangling link counts)? ENOENT/ENOTDIR answer No, other failures Error.
    virtual PresenceAnswer presence(const std::filesystem::path& p);
    virtual ExclusiveProbe probe_exclusive(const std::filesystem::path& p);
    // Placeholder attribute bits of a cloud file; Linux has none, so nullopt.
    virtual std::optional<std::uint32_t> placeholder_attributes(const std::filesystem::path& p);
    // True when the nearest existing folder lies on a network or user-space file system.
    virtual bool on_network_filesystem(const std::filesystem::path& p);

    // Each answers 0 or an errno value.
    virtual int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);
    virtual int copy_file_exclusive(const std::filesystem::path& from, const std::filesystem::path& to);
    virtual int remove_file(const std::filesystem::path& p);
    virtual int create_directories(const std::filesystem::path& p);

    // Into the desktop trash; the error carries the description of what went wrong.
    virtual Result<void> move_to_trash(const std::filesystem::path& p);
};

FsSystem& default_fs_system();

}  // namespace ondrel
