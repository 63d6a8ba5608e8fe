#pragma once
// Whether folders held open are still where they were found, without asking for their paths again: each
// watched folder is watched for being moved (inotify, by its own descriptor, so the watch is on the very
// folder held), the folders above a path for being moved, and the mount table for any change. A folder
// removed while it is held, or replaced by another renamed over it (which only an empty folder can be), is
// not seen: the system tells only once the last descriptor closes. Either way it is dead: it holds no
// entry and takes no new one, so every call made in it fails. One poll of the two descriptors tells whether
// any of the rest happened since the last ask.
// Only changes made on this machine reach it: callers use it for folders on local file systems alone.
// A watch that ends gives its inotify instance back emptied, for the next watch: closing one waits for the
// system to let go of its marks, a quarter of a millisecond at the end of every plan run.

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/fs/unique_fd.hpp"

namespace ondrel {

class FolderWatch {
public:
    // None when the system has no watch to give (no inotify instance left, no mount table to poll).
    static std::unique_ptr<FolderWatch> open();
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // The folder held as `fd`: moved. False when the watch could not be set.
    bool watch_folder(int fd);
    // Every folder above the canonical path `path`, up to but not including "/": moved or removed.
    bool watch_above(const std::filesystem::path& path);

    // True when nothing watched has changed and no mount came or went since the watch was set or last
    // answered false. A false answer is given once per change: the caller finds its folders again.
    bool quiet();

private:
    FolderWatch(UniqueFd changes, UniqueFd mounts) : changes_(std::move(changes)), mounts_(std::move(mounts)) {}
    bool add(const char* path, unsigned mask);
    // Reads what is queued; true when any of it concerns a watched folder itself.
    bool drain_changes();

    UniqueFd changes_;          // inotify
    std::vector<int> watches_;  // what was added to it, removed at the end
    UniqueFd mounts_;           // /proc/self/mountinfo, polled for a change of the mount table
};

}  // namespace ondrel
