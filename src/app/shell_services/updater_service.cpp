/*
 * Lets a page check for an update, download it and install it, and supplies the settings for the
 * check. A check that finds an offer stores it with its updater in a handle and answers the
 * handle's id. The other commands find that handle by id and window, lock it, and run one of the
 * functions below on it. Install needs a staged download, which download leaves in the handle.
 */
#include "app/shell_services/updater_service.hpp"

#include <cstdlib>
#include <mutex>

#include "app/app_context.hpp"
#include "app/shell_services/service_args.hpp"

namespace ondrel {

using json::Json;

namespace {

// An offered update as the page holds it: checked, then downloaded (verified), then installed.
struct UpdateHandle final : Resource {
    UpdateHandle(updater::Updater u, updater::UpdateOffer o) : updater(std::move(u)), offer(std::move(o)) {}
    updater::Updater updater;
    updater::UpdateOffer offer;
    // Held for a whole command, so a download and an install on one handle cannot overlap.
    std::mutex mutex;
    // Empty until a download succeeds, and again after a successful install.
    std::optional<updater::StagedUpdate> staged;
};

using HandleFn = ServiceResult (*)(UpdateHandle&);

ServiceResult download(UpdateHandle& h) {
    auto staged = h.updater.download(h.offer);
    if (!staged) return std::unexpected(service_error(staged.error()));
    // Replaces an earlier staged download; a failed one returns above and leaves the earlier one
    // in place.
    h.staged.emplace(std::move(*staged));
    return Json(nullptr);
}

ServiceResult install(UpdateHandle& h) {
    if (!h.staged) return std::unexpected(Json("The update has not been downloaded"));
    if (auto r = h.staged->install(); !r) return std::unexpected(service_error(r.error()));
    // Cleared only on success: after a failed install the page can try again without downloading,
    // while a second install after a good one is refused.
    h.staged.reset();
    return Json(nullptr);
}

ServiceResult download_and_install(UpdateHandle& h) {
    // Both steps run under the lock the caller already holds; the mutex is not recursive, so these
    // functions must not lock it themselves.
    if (auto d = download(h); !d) return d;
    return install(h);
}

}  // namespace

updater::UpdaterSettings configured_updater_settings() {
    const AppConfig config = app_config();
    updater::UpdaterSettings s;
    s.endpoint = config.updater_endpoint;
    s.pubkey = config.updater_pubkey;
    s.current_version = config.version;
    std::error_code ec;
    // Resolves the link to the running executable's real path; with an error code, a failure gives
    // an empty path instead of an exception.
    s.install_target = std::filesystem::canonical("/proc/self/exe", ec);
    return s;
}

updater::UpdaterSettings automation_updater_settings() {
    updater::UpdaterSettings s = configured_updater_settings();
    const char* feed = std::getenv("ONDREL_TEST_UPDATE_FEED");
    const char* key = std::getenv("ONDREL_TEST_UPDATE_PUBKEY");
    // Feed and key change together: if either is unset or empty, both configured values stay.
    if (feed != nullptr && *feed != '\0' && key != nullptr && *key != '\0') {
        s.endpoint = feed;
        s.pubkey = key;
    }
    return s;
}

void register_updater_service(ServiceRegistry& registry, std::shared_ptr<ShellServiceState> state,
                              std::function<updater::UpdaterSettings()> settings) {
    registry.add_command("updater", "check", [state, settings](ServiceCallContext& ctx, const Json&) -> ServiceResult {
        updater::Updater u(settings());
        auto offer = u.check();
        if (!offer) return std::unexpected(service_error(offer.error()));
        // Two layers: the outer one holds a failed check, the inner one is empty when there is no
        // offer, which answers null.
        if (!*offer) return Json(nullptr);
        const auto o = **offer;
        // The updater that made the check moves into the handle, so a later download uses the same
        // settings even if settings() would now differ.
        const auto rid = state->resources.add(ctx.window_label, std::make_shared<UpdateHandle>(std::move(u), o));
        return Json{{"rid", rid},
                    {"currentVersion", o.current_version},
                    {"version", o.version},
                    {"date", o.pub_date.empty() ? Json(nullptr) : Json(o.pub_date)},
                    {"body", o.notes.empty() ? Json(nullptr) : Json(o.notes)}};
    });
    const auto on_handle = [&registry, state](const char* command, HandleFn fn) {
        registry.add_command(
            "updater", command, [state, command, fn](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
                const ServiceArgs a(args, std::string("plugin:updater|") + command);
                const auto rid = a.get<ResourceTable::Rid>("rid");
                const auto handle = state->resources.get<UpdateHandle>(ctx.window_label, rid);
                if (!handle) return std::unexpected(Json("The resource id " + std::to_string(rid) + " is invalid."));
                std::lock_guard lock(handle->mutex);
                return fn(*handle);
            });
    };
    on_handle("download", download);
    on_handle("install", install);
    on_handle("download_and_install", download_and_install);
}

}  // namespace ondrel
