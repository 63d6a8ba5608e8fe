#pragma once
// Copying a file to a name that must not exist yet.

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "platform/fs/beneath.hpp"
#include "platform/fs/unique_fd.hpp"

namespace ondrel {

// Copies one regular file to a destination that must not exist yet (O_EXCL, no link followed); keeps the
// source's permission bits and times. A partial destination is removed on failure. 0 or an errno value.
int copy_file_exclusive(const std::filesystem::path& from, const std::filesystem::path& to);
// The same from an open source to the name `to` in the folder `to_dir`.
int copy_file_exclusive_at(int from_fd, int to_dir, const char* to);

// What a copied file was: the object and the state of its contents. A name that still gives an equal
// state names the very file that was copied, unchanged (a new file, even on a reused inode, has another
// change time).
struct CopiedState {
    FileIdentity identity;
    off_t size = 0;
    struct timespec modified {};
    struct timespec changed {};
    bool operator==(const CopiedState& o) const;
};
CopiedState copied_state_of(const struct stat& st);

// The source of a copy, opened once by the first attempt and read again by every later one; `copied` is
// the state of what the last successful attempt copied.
struct CopySource {
    UniqueFd fd;
    std::optional<CopiedState> copied;
};

// Copies the opened source from its start to `to` in `to_dir` as copy_file_exclusive_at does. A source
// whose state changed while it was copied leaves no destination and fails with `changed_code`.
int copy_open_source_at(CopySource& source, int to_dir, const char* to, int changed_code);

}  // namespace ondrel
