#include "services/fs/rename.hpp"

#include <cerrno>

#include <fmt/format.h>

#include "lib/log_enabled.hpp"
#include "lib/log_target.hpp"
#include "lib/text/lossy_path.hpp"
#include "platform/fs/path_components.hpp"
#include "services/fs/cloud_sync.hpp"
#include "services/fs/exclusive_access.hpp"
#include "services/fs/io_retry.hpp"
#include "services/fs/naming.hpp"
#include "services/fs/operation_verification.hpp"
#include "services/fs/shelve.hpp"

namespace ondrel {

namespace {
constexpr std::string_view kTarget = "fs::rename";
std::string show(const std::filesystem::path& p) { return text::path_to_string_lossy(p); }
std::string show(const FsEntry& e) { return show(e.shown()); }

void add_note(FsOperationResult& r, const std::string& note) {
    r.message = r.message ? *r.message + "; " + note : note;
}
}  // namespace

bool is_cross_device_errno(int err) { return err == EXDEV; }

Result<RenameOutcome> rename_verified(const FsEntry& from, const FsEntry& to,
                                      const FsOperationConfig& config, char32_t delimiter, bool allow_suffix,
                                      const FsEnv& env) {
    const auto start = env.clock().now();
    const bool network = config.detect_network_paths && is_network_path_on(from, env);

    if (pathc::equal(from.shown(), to.shown())) {
        FsOperationResult r;
        r.success = true;
        r.duration_ms = env.elapsed_ms(start);
        r.is_network_path = network;
        return RenameOutcome{to.shown(), to, r, false};
    }

    FsEntry final_entry = to;
    bool suffix_applied = false;
    if (allow_suffix) {
        auto found = find_free_suffixed_entry(to, ReservedPaths{}, delimiter, env);
        if (!found) return fail(found.error());
        final_entry = std::move(*found);
        suffix_applied = !pathc::equal(final_entry.shown(), to.shown());
    } else {
        if (auto ok = check_delimiter_char(delimiter); !ok) return fail(ok.error());
        if (env.sys().presence(to).answer == Presence::Yes) {
            return fail(AppError::file_system(
                fmt::format("Cannot rename to {}: path already exists (exact destination required)", show(to))));
        }
    }
    const std::filesystem::path final_path = final_entry.shown();
    const bool debug = log_enabled(spdlog::level::debug);
    if (debug) {
        log_debug(kTarget, fmt::format("rename_verified: {} -> {} (final: {}, suffix_applied: {}, network: {})",
                                       show(from), show(to), show(final_path), suffix_applied, network));
    }

    if (const auto name = pathc::file_name(final_path)) {
        if (!text::is_valid_utf8(*name)) return fail(AppError::path_validation("Destination filename is not valid Unicode"));
        if (auto ok = validate_destination_filename(*name); !ok) return fail(ok.error());
    }
    if (auto ok = acquire_exclusive_access(from, config, env); !ok) return fail(ok.error());
    if (network) {
        if (auto ok = wait_for_placeholder_hydration(from, config, env); !ok) return fail(ok.error());
    }

    auto moved = with_io_retry(fmt::format("rename {} -> {}", show(from), show(final_path)), config, env,
                               [&]() -> Result<bool> {
                                   const int err = env.sys().rename_no_replace(from, final_entry);
                                   if (err == 0) return false;
                                   if (is_cross_device_errno(err)) return true;
                                   return fail(AppError::file_system(fmt::format("Failed to rename {} to {}: {}", show(from),
                                                                                 show(final_path), fs_error_text(err))));
                               });
    if (!moved) return fail(moved.error());

    FsOperationResult result;
    if (moved->value) {
        auto fallback = cross_device_move(from, final_entry, config, start, network, env);
        if (!fallback) return fail(fallback.error());
        result = std::move(*fallback);
    } else if (verify_path_exists(final_entry, config, env)) {
        if (config.detect_network_paths && is_network_path_on(final_entry, env)) {
            if (auto ok = wait_for_placeholder_hydration(final_entry, config, env); !ok) return fail(ok.error());
        }
        result.success = true;
        result.retry_count = moved->retry_count;
        result.duration_ms = env.elapsed_ms(start);
        result.is_network_path = network;
        if (debug) {
            log_debug(kTarget, fmt::format("Successfully renamed {} -> {} (took {}ms, network: {})", show(from),
                                           show(final_path), result.duration_ms, network));
        }
    } else {
        result.retry_count = moved->retry_count;
        result.duration_ms = env.elapsed_ms(start);
        result.is_network_path = network;
        result.verification_uncertain = true;
        result.message = "Rename operation reported success but destination not verified: " + show(final_path);
        log_error(kTarget, *result.message);
    }
    if (suffix_applied) add_note(result, "Renamed to suffixed name " + show(final_path));
    return RenameOutcome{final_path, std::move(final_entry), std::move(result), suffix_applied};
}

}  // namespace ondrel
