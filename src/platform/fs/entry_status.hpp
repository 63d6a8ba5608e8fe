#pragma once
// lstat for lookups that run once per name and only want to know what is there.

#include "platform/fs/file_status.hpp"

namespace ondrel {

// The entry itself (lstat) into `out`, without an error value: 0 or the errno.
int symlink_status(const char* p, FileMeta& out);

}  // namespace ondrel
