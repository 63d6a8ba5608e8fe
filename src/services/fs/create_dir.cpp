/*
 * Creates a folder with its missing parents under the retry, then polls for it, and keeps the two
 * outcomes apart. An error comes back only when the creation itself failed on its last attempt. A
 * folder reported as created but not seen by the poll comes back as a result with
 * `verification_uncertain` and a message, so a caller must look at `success` and not only at
 * whether a result exists.
 */
#include "services/fs/create_dir.hpp"

#include <fmt/format.h>

#include "base/log_target.hpp"
#include "base/text/lossy_path.hpp"
#include "services/fs/cloud_sync.hpp"
#include "services/fs/io_retry.hpp"
#include "services/fs/operation_verification.hpp"

namespace ondrel {

namespace {
constexpr std::string_view kTarget = "fs::create_dir";
}

Result<FsOperationResult> create_dir_all_verified(const FsEntry& p, const FsOperationConfig& config, const FsEnv& env) {
    const auto start = env.clock().now();
    // The network probe runs only when detection is switched on; here its answer feeds just the
    // logs and the result.
    const bool network = config.detect_network_paths && is_network_path_on(p, env);
    const std::string shown = text::path_to_string_lossy(p.shown());
    log_debug(kTarget, fmt::format("create_dir_all_verified: {} (network: {})", shown, network));
    auto created = with_io_retry("create_dir_all " + shown, config, env, [&]() -> Status {
        if (const int err = env.sys().create_directories(p); err != 0) {
            return fail(
                AppError::file_system(fmt::format("Failed to create directory {}: {}", shown, fs_error_text(err))));
        }
        return {};
    });
    if (!created) return fail(created.error());
    FsOperationResult result;
    result.retry_count = created->retry_count;
    result.is_network_path = network;
    const bool seen = verify_path_exists(p, config, env);
    // Taken after the poll, so the duration covers the retries, their pauses and the verification.
    result.duration_ms = env.elapsed_ms(start);
    if (!seen) {
        result.verification_uncertain = true;
        result.message = "Create directory operation reported success but directory not verified: " + shown;
        log_error(kTarget, *result.message);
        return result;
    }
    result.success = true;
    log_debug(kTarget, fmt::format("Successfully created directory {} (took {}ms, network: {})", shown,
                                   result.duration_ms, network));
    return result;
}

}  // namespace ondrel
