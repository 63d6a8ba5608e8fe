/*
 * Moves an item to the desktop trash and reports success only when the path is then seen to be
 * gone. Files first wait for exclusive access and, on a network path, for hydration; folders go
 * straight to the move. The move runs under the retry, and a final check chooses between success
 * and an uncertain result.
 */
#include "services/fs/trash.hpp"

#include <fmt/format.h>

#include "base/log_target.hpp"
#include "base/text/lossy_path.hpp"
#include "services/fs/cloud_sync.hpp"
#include "services/fs/exclusive_access.hpp"
#include "services/fs/io_retry.hpp"
#include "services/fs/operation_verification.hpp"

namespace ondrel {

namespace {
constexpr std::string_view kTarget = "fs::trash";
}

Result<FsOperationResult> trash_verified(const FsEntry& p, bool is_dir, const FsOperationConfig& config,
                                         const FsEnv& env) {
    const auto start = env.clock().now();
    const bool network = config.detect_network_paths && is_network_path_on(p, env);
    const std::string shown = text::path_to_string_lossy(p.shown());
    log_debug(kTarget, fmt::format("trash_verified: {} (is_dir: {}, network: {})", shown, is_dir, network));
    if (!is_dir) {
        if (auto ok = acquire_exclusive_access(p, config, env); !ok) return fail(ok.error());
        if (network) {
            if (auto ok = wait_for_placeholder_hydration(p, config, env); !ok) return fail(ok.error());
        }
    }
    // Only the move is repeated by the retry; the waits above run once, before the first attempt.
    auto moved = with_io_retry("trash " + shown, config, env, [&]() -> Status {
        auto r = env.sys().move_to_trash(p);
        if (!r)
            return fail(
                AppError::file_system(fmt::format("Failed to move {} to trash: {}", shown, r.error().message())));
        return {};
    });
    if (!moved) return fail(moved.error());

    // The trash call's own success is not enough: a path still present afterwards gives the
    // uncertain result below, with the retry count and duration filled in all the same.
    const bool gone = verify_path_not_exists(p, config, env);
    FsOperationResult result;
    result.retry_count = moved->retry_count;
    result.duration_ms = env.elapsed_ms(start);
    result.is_network_path = network;
    if (gone) {
        log_debug(kTarget,
                  fmt::format("Successfully trashed {} (took {}ms, network: {})", shown, result.duration_ms, network));
        result.success = true;
    } else {
        result.message = "Trash operation reported success but path still exists: " + shown;
        log_error(kTarget, *result.message);
        result.verification_uncertain = true;
    }
    return result;
}

}  // namespace ondrel
