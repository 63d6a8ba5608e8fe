#pragma once
// Whether a file is open elsewhere, told by trying a write lease on it.

#include <filesystem>

#include "platform/fs/fs_system.hpp"

namespace ondrel {

// Tries a write lease: it is granted only while no other descriptor of the file is open.
// Released with the probe's descriptor before the call returns; nothing is held after it.
ExclusiveProbe probe_write_lease(const std::filesystem::path& p);
// The same on a descriptor opened O_RDONLY for the probe (a failed open is -1: the probe cannot tell).
// A granted lease stays on that descriptor until it is closed: close it right after.
ExclusiveProbe probe_write_lease_fd(int fd);
// The entry `name` (one name) of the folder `dir` opened for the probe with no link followed and no mount
// crossed, probed, and closed. `open_error`: 0, or the errno of an open that failed (the probe then
// answers Other): ELOOP for a link, EXDEV for a mount point.
ExclusiveProbe probe_entry_write_lease(int dir, const char* name, int& open_error);

}  // namespace ondrel
