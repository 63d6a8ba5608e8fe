/*
 * Takes over a new retention setting when the call brings one, then opens the sidecar store and
 * prunes what has expired. A call without a setting still prunes, under the policy already held.
 */
#include "commands/file_bank/file_bank_commands.hpp"

#include <fmt/format.h>

#include "base/log_target.hpp"
#include "base/time/rfc3339.hpp"
#include "commands/file_bank/load_sidecar_store.hpp"

namespace ondrel {

Result<Json> apply_sidecar_cache_retention(CommandInvocation& call) {
    const auto retention_text = call.arg<std::optional<std::string>>("sidecarCacheRetention");
    auto& policy = call.app().get<SidecarCachePolicy>();

    // Recorded before the store is opened, so a failed open still changes the policy.
    if (retention_text) policy.set(*retention_text);
    auto store = load_sidecar_store(call.app());
    if (!store) return fail(store.error());

    // Expiry is judged by the app's wall clock, read once for the whole pruning pass.
    const auto now = time::from_system_time(call.app().clock().wall_now());
    const auto pruned = sidecar::prune_expired_sidecars(*store, policy.read(), now);
    if (!pruned) return fail(pruned.error());
    if (*pruned > 0)
        log_info("commands::file_bank::sidecar", fmt::format("Pruned {} expired sidecar cache entries", *pruned));
    return Json(nullptr);
}

}  // namespace ondrel
