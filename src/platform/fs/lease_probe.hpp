#pragma once

#include <filesystem>

#include "platform/fs/fs_system.hpp"

namespace ondrel {

// Tries a write lease: it is granted only while no other descriptor of the file is open.
// Released at once; nothing is held after the call.
ExclusiveProbe probe_write_lease(const std::filesystem::path& p);
// The same on a descriptor opened O_RDONLY for the probe (a failed open is -1: the probe cannot tell).
ExclusiveProbe probe_write_lease_fd(int fd);

}  // namespace ondrel
