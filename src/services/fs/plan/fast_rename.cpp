#include "services/fs/plan/fast_rename.hpp"

#include <linux/limits.h>

#include <cerrno>
#include <cstring>

#include "base/log_enabled.hpp"
#include "platform/fs/lease_probe.hpp"
#include "platform/fs/rename_no_replace.hpp"
#include "services/fs/cloud_sync.hpp"
#include "services/fs/rename.hpp"

namespace ondrel::plan {

namespace {

// A name as the calls take it; false when it cannot be one.
bool as_call_name(std::string_view name, char (&out)[NAME_MAX + 1]) {
    if (name.size() > NAME_MAX || name.find('\0') != std::string_view::npos) return false;
    std::memcpy(out, name.data(), name.size());
    out[name.size()] = '\0';
    return true;
}

}  // namespace

FastRename try_fast_rename(const FsPlanStep& step, CheckedFolders& folders, const FsOperationConfig& config,
                           const FsEnv& env) {
    if (!step.from_path) return {};
    const auto from = folder_and_name(*step.from_path);
    const auto to = folder_and_name(step.to_path);
    if (!from || !to || (from->folder == to->folder && from->name == to->name)) return {};
    auto from_folder = folders.find(from->folder, true);
    if (!from_folder) return {};
    auto to_folder = folders.find(to->folder, false);
    if (!to_folder) return {};
    // The full checks' records, their cloud-folder rule and destination-name rules, as they would meet them.
    if (log_enabled(spdlog::level::debug) || names_cloud_folder(from->name) || names_cloud_folder(to->name) ||
        !destination_name_decides(to->name)) {
        return {};
    }
    char from_name[NAME_MAX + 1];
    char to_name[NAME_MAX + 1];
    if (!as_call_name(from->name, from_name) || !as_call_name(to->name, to_name)) return {};
    if (!folders.in_place()) return {};

    const auto start = env.clock().now();
    int open_error = 0;
    if (probe_entry_write_lease(from_folder->fd(), from_name, open_error) == ExclusiveProbe::Held) return {};
    if (open_error != 0) {
        folders.forget();
        return {};
    }
    if (const int err = rename_no_replace_at(from_folder->fd(), from_name, to_folder->fd(), to_name); err != 0) {
        if (err == EEXIST) return {std::nullopt, err};
        folders.forget();
        return {};
    }
    FsOperationResult result;
    if (entry_identity(to_folder->fd(), to_name)) {
        result.success = true;
        result.duration_ms = env.elapsed_ms(start);
    } else {
        // Not seen at once: the verification's own polls and records decide. A local entry is never
        // waited on for hydration, so the result is the only answer.
        auto verified = renamed_result(to_folder->entry(to->name, step.to_path), 0, false, start, config, env);
        if (!verified) return {Result<StepOutcome>(fail(verified.error()))};
        result = std::move(*verified);
    }
    const StepStatus status = status_of(result);
    std::optional<std::string> message = result.message;
    return {StepOutcome{status, std::move(result), std::move(message), step.to_path,
                        MovedItem(std::move(from_folder), std::move(to_folder))}};
}

}  // namespace ondrel::plan
