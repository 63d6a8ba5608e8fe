#pragma once
// Folders made and files removed through an entry, apart from `FsSystem`: its trash needs the desktop
// libraries, and a program that only writes result files (the page operations) need not load them.

#include "platform/fs/fs_entry.hpp"

namespace ondrel {

// Each answers 0 or an errno value; an anchored entry also kLeftAnchor when a level leads out of its
// opened folder.
int create_entry_directories(const FsEntry& p);
int remove_entry_file(const FsEntry& p);

}  // namespace ondrel
