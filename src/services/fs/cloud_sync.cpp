#include "services/fs/cloud_sync.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "base/log_target.hpp"
#include "base/text/lossy_path.hpp"
#include "platform/fs/path_components.hpp"

namespace ondrel {

namespace {

constexpr std::string_view kTarget = "fs::cloud_sync";

// Folder names that mark a synced folder right after a separator of either kind (as Windows or POSIX
// writes it), anywhere in the path.
constexpr std::array<std::string_view, 4> kCloudFolderNames = {"OneDrive", "Dropbox", "Google Drive", "GoogleDrive"};

std::string show(const std::filesystem::path& p) { return text::path_to_string_lossy(p); }
std::string show(const FsEntry& e) { return show(e.shown()); }

}  // namespace

bool is_network_path(const std::filesystem::path& p) {
    // The raw bytes answer as their display text would: the markers are ASCII, and an invalid sequence
    // never holds an ASCII byte, so replacing it can neither make nor break a match.
    const std::string_view t = p.native();
    if (t.size() >= 2 && ((t[0] == '\\' && t[1] == '\\') || (t[0] == '/' && t[1] == '/'))) return true;
    // First component under Windows rules: the text up to the first separator of either kind.
    const auto end = t.find_first_of("\\/");
    const std::string_view first = t.substr(0, end);
    if (first.size() >= 2 && first[1] == ':') {
        const char c = first[0];
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper >= 'E' && upper <= 'Z') return true;
    }
    if (end == std::string_view::npos) return false;
    // A name counts right after any separator from the first one on.
    return names_cloud_folder(t.substr(end + 1));
}

bool names_cloud_folder(std::string_view after_separator) {
    // Each place a name may start (the start, and after every separator) asked once for every name.
    for (std::string_view t = after_separator;;) {
        for (const auto name : kCloudFolderNames) {
            if (t.starts_with(name)) return true;
        }
        const auto cut = t.find_first_of("/\\");
        if (cut == std::string_view::npos) return false;
        t.remove_prefix(cut + 1);
    }
}

bool is_network_path_on(const FsEntry& p, const FsEnv& env) {
    return is_network_path(p.shown()) || env.sys().on_network_filesystem(p);
}

bool is_cloud_placeholder(const FsEntry& p, const FsEnv& env) {
    const auto attrs = env.sys().placeholder_attributes(p);
    if (!attrs || (*attrs & kPlaceholderAttributeMask) == 0) return false;
    log_debug(kTarget, fmt::format("Cloud placeholder detected for {} (attrs: 0x{:08x})", show(p), *attrs));
    return true;
}

Status wait_for_placeholder_hydration(const FsEntry& p, const FsOperationConfig& config, const FsEnv& env) {
    if (!env.sys().exists(p)) return {};
    if (!is_network_path_on(p, env)) return {};
    const auto deadline = env.clock().now() + std::chrono::milliseconds(config.exclusive_access_timeout_ms);
    for (;;) {
        if (!is_cloud_placeholder(p, env)) return {};
        if (env.clock().now() > deadline) {
            return fail(
                AppError::file_system(fmt::format("Timed out waiting for cloud placeholder to hydrate: {}", show(p))));
        }
        env.sleep_ms(config.exclusive_access_poll_ms);
    }
}

std::expected<void, std::string> wait_for_exclusive_access(const FsEntry& p, std::uint64_t timeout_ms,
                                                           std::uint64_t poll_ms, const FsEnv& env) {
    const auto start = env.clock().now();
    // A missing item needs no wait; only a held one is asked about (the probe itself opens it).
    bool asked_exists = false;
    for (;;) {
        const auto probe = env.sys().probe_exclusive(p);
        if (probe == ExclusiveProbe::Free) {
            const auto waited = env.elapsed_ms(start);
            if (waited > 50)
                log_info(kTarget, fmt::format("Acquired exclusive access to {} after {}ms", show(p), waited));
            return {};
        }
        if (probe == ExclusiveProbe::Other) return {};
        if (!asked_exists) {
            asked_exists = true;
            if (!env.sys().exists(p)) return {};
        }
        if (env.elapsed_ms(start) < timeout_ms) {
            log_debug(kTarget, fmt::format("File locked by another process, retrying in {}: {}",
                                           duration_notation(poll_ms), show(p)));
            env.sleep_ms(poll_ms);
            continue;
        }
        std::string message = fmt::format(
            "Timed out waiting for exclusive access to {} after {}ms \u2014 another process may be holding a handle",
            show(p), env.elapsed_ms(start));
        log_warn(kTarget, message);
        return std::unexpected(std::move(message));
    }
}

}  // namespace ondrel
