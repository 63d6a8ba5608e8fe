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

}  // namespace ondrel
