/*
 * Copies a file, or removes one that was copied, and then checks that the outcome can be seen.
 * Both operations take the same course: exclusive access, a wait for cloud placeholders on network
 * paths, the system call under with_io_retry, then the check. A failed wait or call comes back as
 * an error, but an outcome that could not be confirmed comes back as a result with
 * verification_uncertain and a message, so callers must look inside the result too.
 */
#include "services/fs/copy_remove.hpp"

#include <fmt/format.h>

#include "base/log_target.hpp"
#include "base/text/lossy_path.hpp"
#include "services/fs/cloud_sync.hpp"
#include "services/fs/exclusive_access.hpp"
#include "services/fs/io_retry.hpp"
#include "services/fs/operation_verification.hpp"

namespace ondrel {

namespace {
constexpr std::string_view kTarget = "fs::copy_remove";
std::string show(const std::filesystem::path& p) { return text::path_to_string_lossy(p); }
std::string show(const FsEntry& e) { return show(e.shown()); }
}  // namespace

Result<FsOperationResult> copy_verified(const FsEntry& from, const FsEntry& to, const FsOperationConfig& config,
                                        const FsEnv& env) {
    // This source object lives for one call only: retries inside the call share it, later copies
    // start with a new one.
    CopySource source;
    return copy_verified(from, source, to, config, env);
}

Result<FsOperationResult> copy_verified(const FsEntry& from, CopySource& source, const FsEntry& to,
                                        const FsOperationConfig& config, const FsEnv& env) {
    const auto start = env.clock().now();
    // Kept apart from `network` because only a network source needs hydrating before the copy.
    // With detect_network_paths off, neither path is asked about and both values are false.
    const bool source_network = config.detect_network_paths && is_network_path_on(from, env);
    const bool network = source_network || (config.detect_network_paths && is_network_path_on(to, env));
    log_debug(kTarget, fmt::format("copy_verified: {} -> {} (network: {})", show(from), show(to), network));
    if (auto ok = acquire_exclusive_access(from, config, env); !ok) return fail(ok.error());
    if (source_network) {
        if (auto ok = wait_for_placeholder_hydration(from, config, env); !ok) return fail(ok.error());
    }
    // The source is captured by reference, so a repeated attempt goes on with the same object the
    // earlier one used.
    auto copied = with_io_retry(fmt::format("copy {} -> {}", show(from), show(to)), config, env, [&]() -> Status {
        if (const int err = env.sys().copy_source_exclusive(from, source, to); err != 0) {
            return fail(AppError::file_system(
                fmt::format("Failed to copy {} to {}: {}", show(from), show(to), fs_error_text(err))));
        }
        return {};
    });
    if (!copied) return fail(copied.error());

    FsOperationResult result;
    result.retry_count = copied->retry_count;
    result.is_network_path = network;
    if (!verify_path_exists(to, config, env)) {
        result.duration_ms = env.elapsed_ms(start);
        result.verification_uncertain = true;
        result.message = "Copy operation reported success but destination not verified: " + show(to);
        log_error(kTarget, *result.message);
        return result;
    }
    // The destination is asked on its own, since `network` may be true because of the source
    // alone. A timeout here is returned as an error although the copy is already in place.
    if (config.detect_network_paths && is_network_path_on(to, env)) {
        if (auto ok = wait_for_placeholder_hydration(to, config, env); !ok) return fail(ok.error());
    }
    result.duration_ms = env.elapsed_ms(start);
    result.success = true;
    log_debug(kTarget, fmt::format("Successfully copied {} -> {} (took {}ms, network: {})", show(from), show(to),
                                   result.duration_ms, network));
    return result;
}

Result<FsOperationResult> remove_verified(const FsEntry& p, const CopiedState& copied, const FsOperationConfig& config,
                                          const FsEnv& env) {
    const auto start = env.clock().now();
    const bool network = config.detect_network_paths && is_network_path_on(p, env);
    log_debug(kTarget, fmt::format("remove_verified: {} (network: {})", show(p), network));
    if (auto ok = acquire_exclusive_access(p, config, env); !ok) return fail(ok.error());
    if (network) {
        if (auto ok = wait_for_placeholder_hydration(p, config, env); !ok) return fail(ok.error());
    }
    // The same copied state goes with each attempt, so a retry removes under the same terms as the
    // first try.
    auto removed = with_io_retry("remove " + show(p), config, env, [&]() -> Status {
        if (const int err = env.sys().remove_copied_file(p, copied); err != 0) {
            return fail(AppError::file_system(fmt::format("Failed to remove {}: {}", show(p), fs_error_text(err))));
        }
        return {};
    });
    if (!removed) return fail(removed.error());

    FsOperationResult result;
    result.retry_count = removed->retry_count;
    result.is_network_path = network;
    const bool gone = verify_path_not_exists(p, config, env);
    // Taken after the check, so the duration covers the waits, the retries and the check itself,
    // in the unconfirmed case as well.
    result.duration_ms = env.elapsed_ms(start);
    if (!gone) {
        result.verification_uncertain = true;
        result.message = "Remove operation reported success but file still exists: " + show(p);
        log_error(kTarget, *result.message);
        return result;
    }
    result.success = true;
    log_debug(kTarget,
              fmt::format("Successfully removed {} (took {}ms, network: {})", show(p), result.duration_ms, network));
    return result;
}

}  // namespace ondrel
