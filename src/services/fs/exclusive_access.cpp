/*
 * Turns a failed wait for exclusive access into an error under strict access and into a logged
 * warning otherwise, so success here does not prove that the access was obtained.
 */
#include "services/fs/exclusive_access.hpp"

#include "base/log_target.hpp"
#include "services/fs/cloud_sync.hpp"

namespace ondrel {

Status acquire_exclusive_access(const FsEntry& p, const FsOperationConfig& config, const FsEnv& env) {
    auto waited =
        wait_for_exclusive_access(p, config.exclusive_access_timeout_ms, config.exclusive_access_poll_ms, env);
    if (waited) return {};
    if (config.strict_exclusive_access) {
        return fail(AppError::file_system("Exclusive access not acquired before timeout: " + waited.error()));
    }
    log_warn("fs", "Proceeding despite exclusive-access timeout: " + waited.error());
    return {};
}

}  // namespace ondrel
