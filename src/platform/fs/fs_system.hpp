#pragma once
// The system calls of the verified file operations, behind one small interface so tests can script
// failures, held files and cloud placeholders. `default_fs_system()` is the real Linux one. Every call
// takes an entry: a plain path, or a path anchored below an opened folder that it never leaves.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/app_error.hpp"
#include "platform/fs/exclusive_copy.hpp"
#include "platform/fs/fs_entry.hpp"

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

    // Whether a caller may make the calls itself, straight on the handles of folders it holds: true for
    // the real system. A system that answers some calls from a script of its own says false, and every
    // call then goes through it.
    virtual bool direct_calls() const { return true; }

    // Metadata readable with links followed.
    virtual bool exists(const FsEntry& p);
    // Is an entry there (a dangling link counts)? ENOENT/ENOTDIR answer No, other failures Error.
    virtual PresenceAnswer presence(const FsEntry& p);
    virtual ExclusiveProbe probe_exclusive(const FsEntry& p);
    // Placeholder attribute bits of a cloud file; Linux has none, so nullopt.
    virtual std::optional<std::uint32_t> placeholder_attributes(const FsEntry& p);
    // True when the nearest existing folder lies on a network or user-space file system.
    virtual bool on_network_filesystem(const FsEntry& p);

    // Each answers 0 or an errno value.
    virtual int rename_no_replace(const FsEntry& from, const FsEntry& to);
    virtual int copy_file_exclusive(const FsEntry& from, const FsEntry& to);
    // The copy of a move: `from` is opened into `source` by the first call (below its folder, no link
    // followed) and that descriptor is copied by every call; kChangedSinceCopy when it changed meanwhile.
    virtual int copy_source_exclusive(const FsEntry& from, CopySource& source, const FsEntry& to);
    virtual int remove_file(const FsEntry& p);
    // Removes `p` only while its name gives the file in the state that was copied; kChangedSinceCopy
    // otherwise, and nothing is removed.
    virtual int remove_copied_file(const FsEntry& p, const CopiedState& copied);
    virtual int create_directories(const FsEntry& p);

    // Into the desktop trash; the error carries the description of what went wrong.
    // An anchored entry is moved by one rename from its checked folder's handle: into the home trash on
    // its file system, elsewhere into the trash of its own file system's top folder (or refused).
    virtual Result<void> move_to_trash(const FsEntry& p);
};

FsSystem& default_fs_system();

}  // namespace ondrel
