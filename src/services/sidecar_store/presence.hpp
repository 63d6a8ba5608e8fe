#pragma once
// Whether the local store holds a complete sidecar for a file's current content. Never fails,
// never writes and never reaches the backend: every problem on the way answers false.

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/task_pool.hpp"
#include "services/sidecar_store/store.hpp"

namespace ondrel::sidecar {

inline constexpr std::size_t kPresenceChecksInFlight = 8;

// Hashes the file (on the calling thread) and asks the manifest map; the path comes back unchanged.
std::pair<std::string, bool> sidecar_exists_for_file(const SidecarStore& store, const std::string& path);

// Checks each path on `blocking`, at most 8 at a time, started in list order; answers one key per
// distinct path, the check that finished last deciding a repeated path.
std::map<std::string, bool> sidecar_flags_for_paths(const SidecarStore& store, const std::vector<std::string>& paths,
                                                    TaskPool& blocking);

}  // namespace ondrel::sidecar
