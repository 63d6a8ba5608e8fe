/*
 * Removes a file or creates a chain of folders through an entry. Removal works on an opened parent
 * folder plus a name, while creation takes a plain path for an unanchored entry and a walk from
 * the anchor's descriptor for an anchored one.
 */
#include "platform/fs/entry_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/fs/beneath.hpp"
#include "platform/fs/path_components.hpp"

namespace ondrel {

int remove_entry_file(const FsEntry& p) {
    FsEntry::Parent parent;
    if (const int err = p.parent(parent); err != 0) return err;
    // Flag 0 makes unlinkat refuse folders, and a link is removed itself rather than its target.
    return ::unlinkat(parent.dir, parent.name.c_str(), 0) == 0 ? 0 : errno;
}

int create_entry_directories(const FsEntry& p) {
    if (!p.is_anchored()) {
        std::error_code ec;
        std::filesystem::create_directories(p.shown(), ec);
        return ec ? ec.value() : 0;
    }
    // One level at a time, each folder reached again from the anchor: a level swapped for a link that
    // leads out stops the walk.
    std::filesystem::path reached;
    // For a/b the walk opens a, then a/b. While `reached` is still empty, the parent opened is the
    // anchor itself.
    for (const auto& name : pathc::names(p.below())) {
        const auto next = pathc::join(reached, name);
        UniqueFd level;
        int err = open_beneath(p.anchor()->fd.get(), next, O_PATH | O_DIRECTORY, level);
        if (err == ENOENT) {
            UniqueFd up;
            err = open_beneath(p.anchor()->fd.get(), reached, O_PATH | O_DIRECTORY, up);
            // EEXIST is accepted because another process may have made the folder first; the open
            // that follows still checks that it is a folder and lies below the anchor.
            if (err == 0 && ::mkdirat(up.get(), name.c_str(), 0777) != 0 && errno != EEXIST) err = errno;
            if (err == 0) err = open_beneath(p.anchor()->fd.get(), next, O_PATH | O_DIRECTORY, level);
        }
        if (err == EXDEV) return kLeftAnchor;
        if (err != 0) return err;
        reached = next;
    }
    return 0;
}

}  // namespace ondrel
