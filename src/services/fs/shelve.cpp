/*
 * Shelves a file by passing its prefixed name to rename_verified, and finishes moves that a rename
 * cannot make across file systems. The two paths meet: shelve_verified calls rename_verified,
 * which calls cross_device_move on EXDEV. That move copies first and tries to remove the source
 * only after a copy that reports success. Its own result is a success only when the removal
 * reports success as well.
 */
#include "services/fs/shelve.hpp"

#include <limits>

#include <fmt/format.h>

#include "base/log_target.hpp"
#include "base/text/lossy_path.hpp"
#include "platform/fs/path_components.hpp"
#include "services/fs/copy_remove.hpp"
#include "services/fs/naming.hpp"

namespace ondrel {

namespace {
constexpr std::string_view kTarget = "fs::shelve";
std::string show(const std::filesystem::path& p) { return text::path_to_string_lossy(p); }
std::string show(const FsEntry& e) { return show(e.shown()); }

// Adds in 64 bits and stops at the top: 4294967295 + 1 stays 4294967295, where a plain 32-bit sum
// would wrap to 0.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
    const std::uint64_t sum = static_cast<std::uint64_t>(a) + b;
    return sum > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                           : static_cast<std::uint32_t>(sum);
}
}  // namespace

Result<RenameOutcome> shelve_verified(const FsEntry& entry, const FsOperationConfig& config, char32_t delimiter,
                                      const FsEnv& env) {
    const std::filesystem::path& source = entry.shown();
    const auto name = pathc::file_name(source);
    if (!name || !text::is_valid_utf8(*name)) {
        return fail(AppError::file_system("Cannot shelve path without a UTF-8 file name: " + show(source)));
    }
    // Makes shelving repeatable: "zz_a.txt" comes back unchanged as a success, without a rename or
    // a wait for access.
    if (is_shelved_name(*name)) {
        log_debug(kTarget, fmt::format("shelve_verified: {} already shelved (no-op)", show(source)));
        FsOperationResult r;
        r.success = true;
        r.message = "Already shelved (idempotent skip)";
        return RenameOutcome{source, entry, r, false};
    }
    const auto parent = pathc::parent(source);
    const std::string shelved = shelved_name(*name);
    // A bare name has no folder to join: "docs/a.txt" becomes "docs/zz_a.txt", while "a.txt"
    // becomes just "zz_a.txt".
    const std::filesystem::path destination =
        (parent && !parent->empty()) ? pathc::join(*parent, shelved) : std::filesystem::path(shelved);
    // The shelved name is a name in the very folder the source was checked in.
    return rename_verified(entry, entry.with_name(shelved, destination), config, delimiter, true, env);
}

Result<FsOperationResult> cross_device_move(const FsEntry& from, const FsEntry& to, const FsOperationConfig& config,
                                            Clock::SteadyTime rename_start, bool rename_network, const FsEnv& env) {
    log_info(kTarget, fmt::format("rename_verified: cross-device fallback {} -> {}", show(from), show(to)));
    // Filled by the copy and read by the removal: it carries the open descriptor and the state of
    // the file that was copied.
    CopySource source;
    auto copied = copy_verified(from, source, to, config, env);
    if (!copied) return fail(copied.error());
    if (!copied->success) return copied;  // the source stays; nothing is deleted
    // The removal waits for exclusive access, which this descriptor would deny.
    source.fd.close_now();

    FsOperationResult result;
    result.is_network_path = rename_network;
    // Only the file that was copied, unchanged, is removed: a newer one in its place stays beside the copy.
    auto removed = remove_verified(from, source.copied.value_or(CopiedState{}), config, env);
    // The copy is already in place, so this is reported as an uncertain result and not as an
    // error. Only the copy's retries are counted, as the failed removal gives no result to read
    // them from.
    if (!removed) {
        result.retry_count = copied->retry_count;
        result.duration_ms = env.elapsed_ms(rename_start);
        result.verification_uncertain = true;
        result.message = fmt::format("Cross-device move copied to {} but failed to remove source {}: {}", show(to),
                                     show(from), removed.error().display());
        log_error(kTarget, *result.message);
        return result;
    }
    result.retry_count = saturating_add(copied->retry_count, removed->retry_count);
    result.duration_ms = env.elapsed_ms(rename_start);
    // The removal ran to its end but did not report success. Its own message is passed on when
    // there is one, and both halves' retries are counted.
    if (!removed->success) {
        result.verification_uncertain = true;
        result.message = fmt::format("Cross-device move copied to {} but source {} could not be removed: {}", show(to),
                                     show(from), removed->message.value_or("source still present after remove"));
        log_error(kTarget, *result.message);
        return result;
    }
    log_info(kTarget, fmt::format("Cross-device move succeeded via copy+delete: {} -> {} (took {}ms)", show(from),
                                  show(to), result.duration_ms));
    result.success = true;
    result.message = fmt::format("Moved across volumes via copy+delete fallback ({} -> {})", show(from), show(to));
    return result;
}

}  // namespace ondrel
