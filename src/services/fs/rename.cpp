/*
 * Renames an item to a name that must be free, then polls until the destination is seen. In suffix
 * mode the name is searched for up front or, when the name rules allow it, only after the first
 * rename has failed; exact mode refuses a name that is present. The name checks come first, then
 * the waits on the source, then the renames under the retry. A cross-device errno goes on to copy
 * and delete, and a plain rename ends in renamed_result.
 */
#include "services/fs/rename.hpp"

#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include "base/log_enabled.hpp"
#include "base/log_target.hpp"
#include "base/text/lossy_path.hpp"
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

// Appends after "; " so that an earlier message, such as the one of an uncertain result, is kept.
void add_note(FsOperationResult& r, const std::string& note) {
    r.message = r.message ? *r.message + "; " + note : note;
}

bool renamed_name_decides_for(const FsEntry& to, char32_t delimiter) {
    const auto name = pathc::file_name(to.shown());
    return name && renamed_name_decides(std::string_view(*name), delimiter);
}
}  // namespace

// The delimiter's UTF-8 form is put through the rules for a whole file name. When it fails them,
// rename_verified searches for the free name before renaming and checks the name it found.
bool suffix_delimiter_decides(char32_t delimiter) {
    if (!check_delimiter_char(delimiter)) return false;
    const std::string mark = utf8_of(delimiter);
    return text::is_valid_utf8(mark) && validate_destination_filename(mark).has_value();
}

bool destination_name_decides(std::string_view name) {
    return text::is_valid_utf8(name) && validate_destination_filename(name).has_value();
}

bool renamed_name_decides(std::string_view name, char32_t delimiter) {
    return suffix_delimiter_decides(delimiter) && destination_name_decides(name);
}

Result<FsOperationResult> renamed_result(const FsEntry& final_entry, std::uint32_t retry_count, bool network,
                                         Clock::SteadyTime start, const FsOperationConfig& config, const FsEnv& env) {
    FsOperationResult result;
    result.retry_count = retry_count;
    result.is_network_path = network;
    if (verify_path_exists(final_entry, config, env)) {
        if (config.detect_network_paths && is_network_path_on(final_entry, env)) {
            // The item has already moved by now, so an error from this wait reaches the caller
            // with the file under its new name.
            if (auto ok = wait_for_placeholder_hydration(final_entry, config, env); !ok) return fail(ok.error());
        }
        result.success = true;
        result.duration_ms = env.elapsed_ms(start);
        return result;
    }
    result.duration_ms = env.elapsed_ms(start);
    // Returned as a result and not as an error: the rename call succeeded, and only the sight of
    // the destination is missing.
    result.verification_uncertain = true;
    result.message = "Rename operation reported success but destination not verified: " + show(final_entry);
    log_error(kTarget, *result.message);
    return result;
}

bool is_cross_device_errno(int err) { return err == EXDEV; }

Result<RenameOutcome> rename_verified(const FsEntry& from, const FsEntry& to, const FsOperationConfig& config,
                                      char32_t delimiter, bool allow_suffix, const FsEnv& env,
                                      const std::function<Status()>& when_taken, int first_attempt_error) {
    // Taken before the guards, so the reported duration includes the waits for access and
    // hydration.
    const auto start = env.clock().now();
    const bool network = config.detect_network_paths && is_network_path_on(from, env);

    // An item that exists would find its own name taken: suffix mode would give it a suffix and
    // exact mode would refuse. Equal paths therefore end here as a success, with no rename call.
    if (pathc::equal(from.shown(), to.shown())) {
        FsOperationResult r;
        r.success = true;
        r.duration_ms = env.elapsed_ms(start);
        r.is_network_path = network;
        return RenameOutcome{to.shown(), to, r, false};
    }

    FsEntry final_entry = to;
    bool suffix_applied = false;
    const bool debug = log_enabled(spdlog::level::debug);
    // Reads the final name and the suffix flag by reference, so it must be called only once the
    // name is decided.
    const auto announce = [&] {
        if (!debug) return;
        log_debug(kTarget, fmt::format("rename_verified: {} -> {} (final: {}, suffix_applied: {}, network: {})",
                                       show(from), show(to), show(final_entry), suffix_applied, network));
    };
    // The name is picked by the rename itself when it can be: a rename that never replaces fails on a taken
    // name, and only then is the free name searched for. That needs every name the search could pick to
    // pass the checks below whenever the planned one does.
    const bool name_by_rename = allow_suffix && renamed_name_decides_for(to, delimiter);
    // Becomes true once and stays so: later attempts under the retry keep the chosen name and do
    // not search again.
    bool name_decided = !name_by_rename;
    // The free name, `to` itself when it is free; a taken `to` first gets what the caller left to check.
    const auto free_name = [&]() -> Result<FsEntry> {
        auto found = find_free_suffixed_entry(to, ReservedPaths{}, delimiter, env);
        // A result other than `to` is how a taken name shows. The caller's check may then still
        // stop the rename, although a free name was found.
        if (found && when_taken && !pathc::equal(found->shown(), to.shown())) {
            if (auto ok = when_taken(); !ok) return fail(ok.error());
        }
        return found;
    };
    if (allow_suffix && !name_by_rename) {
        auto found = free_name();
        if (!found) return fail(found.error());
        final_entry = std::move(*found);
        suffix_applied = !pathc::equal(final_entry.shown(), to.shown());
    } else if (!allow_suffix) {
        if (auto ok = check_delimiter_char(delimiter); !ok) return fail(ok.error());
        // Only a definite yes refuses here. Other answers go on to the rename, which does not
        // replace an existing item.
        if (env.sys().presence(to).answer == Presence::Yes) {
            return fail(AppError::file_system(
                fmt::format("Cannot rename to {}: path already exists (exact destination required)", show(to))));
        }
    }
    if (name_decided) announce();

    // A name left to the rename has passed these rules already.
    if (const auto name = name_by_rename ? std::nullopt : pathc::file_name(final_entry.shown())) {
        if (!text::is_valid_utf8(*name))
            return fail(AppError::path_validation("Destination filename is not valid Unicode"));
        if (auto ok = validate_destination_filename(*name); !ok) return fail(ok.error());
    }
    // Waiting starts after the name checks, so a bad name fails at once without waiting for the
    // source.
    if (auto ok = acquire_exclusive_access(from, config, env); !ok) return fail(ok.error());
    if (network) {
        if (auto ok = wait_for_placeholder_hydration(from, config, env); !ok) return fail(ok.error());
    }

    // SearchFailed travels as a value, with its error kept in search_error, so the retry sees a
    // finished attempt and does not treat a failed search as a failed rename.
    enum class Moved { Renamed, CrossDevice, SearchFailed };
    std::optional<AppError> search_error;
    // Built on call, since final_entry may change while the retry is running.
    const auto label = [&] { return fmt::format("rename {} -> {}", show(from), show(final_entry)); };
    auto moved = with_io_retry(label, config, env, [&]() -> Result<Moved> {
        // A second turn happens only after the search picked another name. It belongs to the same
        // attempt, so a taken name alone adds nothing to the retry count.
        for (;;) {
            // A call the caller made already answers once, in its place.
            const int err = first_attempt_error != 0 ? std::exchange(first_attempt_error, 0)
                                                     : env.sys().rename_no_replace(from, final_entry);
            // Any errno starts the search, not just that of a taken name. When the search gives
            // back `to` itself, `err` still holds the first failure and falls through to the
            // checks below, so EXDEV reaches the copy.
            if (!name_decided && err != 0) {
                // The first rename to the planned name failed: decide the name as the search before the
                // rename would have, and go to the name it picks at once when that is another one.
                name_decided = true;
                auto found = free_name();
                if (!found) {
                    search_error = std::move(found.error());
                    return Moved::SearchFailed;
                }
                suffix_applied = !pathc::equal(found->shown(), to.shown());
                final_entry = std::move(*found);
                announce();
                if (suffix_applied) continue;
            } else if (!name_decided) {
                // The planned name was free and the rename took it, so it is final without a
                // search.
                name_decided = true;
                announce();
            }
            if (err == 0) return Moved::Renamed;
            // Handed back as a value because trying the same rename again cannot cross file
            // systems; the copy starts after the retry has ended.
            if (is_cross_device_errno(err)) return Moved::CrossDevice;
            return fail(AppError::file_system(
                fmt::format("Failed to rename {} to {}: {}", show(from), show(final_entry), fs_error_text(err))));
        }
    });
    if (!moved) return fail(moved.error());
    if (moved->value == Moved::SearchFailed) return fail(std::move(*search_error));
    std::filesystem::path final_path = final_entry.shown();

    FsOperationResult result;
    if (moved->value == Moved::CrossDevice) {
        // The start time and network flag are passed on, so the result covers the whole operation
        // and not just the copy.
        auto fallback = cross_device_move(from, final_entry, config, start, network, env);
        if (!fallback) return fail(fallback.error());
        result = std::move(*fallback);
    } else {
        auto renamed = renamed_result(final_entry, moved->retry_count, network, start, config, env);
        if (!renamed) return fail(renamed.error());
        result = std::move(*renamed);
        if (debug && result.success) {
            log_debug(kTarget, fmt::format("Successfully renamed {} -> {} (took {}ms, network: {})", show(from),
                                           show(final_path), result.duration_ms, network));
        }
    }
    // Added to uncertain results too, so the caller learns the name used even when the destination
    // was not seen.
    if (suffix_applied) add_note(result, "Renamed to suffixed name " + show(final_path));
    return RenameOutcome{std::move(final_path), std::move(final_entry), std::move(result), suffix_applied};
}

}  // namespace ondrel
