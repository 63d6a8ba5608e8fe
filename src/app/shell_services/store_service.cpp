/*
 * Registers the page's store commands, which reach an open key-value store through a resource id
 * instead of a path. A page calls load or get_store first; both wrap the shared store in a handle
 * filed under the calling window and answer its id. The remaining commands go through on_store,
 * which turns the id back into a store before the command's own lambda runs. Results are JSON, and
 * a failed open, reload or save becomes a service error.
 */
#include "app/shell_services/store_service.hpp"

#include "app/shell_services/service_args.hpp"
#include "app/theme_setting.hpp"

namespace ondrel {

namespace {

using json::Json;

// Shares ownership of the store, so the store stays alive as long as a handle to it exists.
struct StoreHandle final : Resource {
    explicit StoreHandle(std::shared_ptr<kv_store::KvStore> s) : store(std::move(s)) {}
    std::shared_ptr<kv_store::KvStore> store;
};

using StoreFn = std::function<ServiceResult(ServiceCallContext&, kv_store::KvStore&, const ServiceArgs&)>;

}  // namespace

void register_store_service(ServiceRegistry& registry, std::shared_ptr<ShellServiceState> state) {
    // Builds the full command name handed to ServiceArgs: key("load") is "plugin:store|load".
    const auto key = [](const char* command) { return std::string("plugin:store|") + command; };

    registry.add_command("store", "load", [state, key](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
        const ServiceArgs a(args, key("load"));
        const auto path = a.get<std::string>("path");
        Json defaults = Json::object();
        // Defaults stay an empty object unless options is an object with a "defaults" member;
        // options of another type are ignored, not refused.
        if (const Json options = a.value("options"); options.is_object() && options.contains("defaults")) {
            defaults = options["defaults"];
        }
        auto store = state->stores(ctx.app.paths().data_dir).open(path, defaults);
        if (!store) return std::unexpected(service_error(store.error()));
        // A handle is added at each successful load, so loading one path twice files two handles.
        return Json(state->resources.add(ctx.window_label, std::make_shared<StoreHandle>(std::move(*store))));
    });
    registry.add_command(
        "store", "get_store", [state, key](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
            const ServiceArgs a(args, key("get_store"));
            auto store = state->stores(ctx.app.paths().data_dir).find(a.get<std::string>("path"));
            // No store found is an ordinary answer, null, and adds no handle.
            if (!store) return Json(nullptr);
            return Json(state->resources.add(ctx.window_label, std::make_shared<StoreHandle>(std::move(store))));
        });

    // Every other command works on a handle from load or get_store.
    const auto on_store = [&registry, state, key](const char* command, StoreFn fn) {
        // The handler outlives this function, so it copies what it needs; command stays a bare
        // pointer and must point to lasting text such as a literal.
        registry.add_command(
            "store", command, [state, key, command, fn](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
                const ServiceArgs a(args, key(command));
                const auto rid = a.get<ResourceTable::Rid>("rid");
                // The id is looked up with the caller's window label and the StoreHandle type, so
                // fn runs only when that lookup succeeds.
                const auto handle = state->resources.get<StoreHandle>(ctx.window_label, rid);
                if (!handle) return std::unexpected(Json("The resource id " + std::to_string(rid) + " is invalid."));
                return fn(ctx, *handle->store, a);
            });
    };
    on_store("set", [](ServiceCallContext& ctx, kv_store::KvStore& s, const ServiceArgs& a) -> ServiceResult {
        const auto name = a.get<std::string>("key");
        const Json value = a.value("value");
        s.set(name, value);
        // The theme the page applies reaches the window's own widgets here.
        if (name == kThemeSettingKey && s.file() == ctx.app.paths().data_dir / kUserSettingsStore) {
            // Runs after the value is stored, and only for the settings store in the data folder;
            // the same key in another store leaves the widgets alone.
            ctx.app.shell().follow_theme(theme_choice_of(value));
        }
        return Json(nullptr);
    });
    on_store("get", [](ServiceCallContext&, kv_store::KvStore& s, const ServiceArgs& a) -> ServiceResult {
        const auto v = s.get(a.get<std::string>("key"));
        // The second element tells a missing key from a stored null: [null, false] against [null,
        // true].
        return Json::array({v ? *v : Json(nullptr), v.has_value()});
    });
    on_store("has", [](ServiceCallContext&, kv_store::KvStore& s, const ServiceArgs& a) -> ServiceResult {
        return Json(s.has(a.get<std::string>("key")));
    });
    on_store("delete", [](ServiceCallContext&, kv_store::KvStore& s, const ServiceArgs& a) -> ServiceResult {
        return Json(s.erase(a.get<std::string>("key")));
    });
    on_store("clear", [](ServiceCallContext&, kv_store::KvStore& s, const ServiceArgs&) -> ServiceResult {
        s.clear();
        return Json(nullptr);
    });
    on_store("reset", [](ServiceCallContext&, kv_store::KvStore& s, const ServiceArgs&) -> ServiceResult {
        s.reset();
        return Json(nullptr);
    });
    on_store("keys", [](ServiceCallContext&, kv_store::KvStore& s, const ServiceArgs&) -> ServiceResult {
        return Json(s.keys());
    });
    on_store("values", [](ServiceCallContext&, kv_store::KvStore& s, const ServiceArgs&) -> ServiceResult {
        Json out = Json::array();
        for (const auto& [k, v] : s.entries().items()) out.push_back(v);
        return out;
    });
    on_store("entries", [](ServiceCallContext&, kv_store::KvStore& s, const ServiceArgs&) -> ServiceResult {
        Json out = Json::array();
        // Pairs in an array, not an object: {"a": 1, "b": 2} becomes [["a", 1], ["b", 2]].
        for (const auto& [k, v] : s.entries().items()) out.push_back(Json::array({k, v}));
        return out;
    });
    on_store("length", [](ServiceCallContext&, kv_store::KvStore& s, const ServiceArgs&) -> ServiceResult {
        return Json(s.length());
    });
    on_store("reload", [](ServiceCallContext&, kv_store::KvStore& s, const ServiceArgs&) -> ServiceResult {
        if (auto r = s.reload(); !r) return std::unexpected(service_error(r.error()));
        return Json(nullptr);
    });
    on_store("save", [](ServiceCallContext&, kv_store::KvStore& s, const ServiceArgs&) -> ServiceResult {
        if (auto r = s.save(); !r) return std::unexpected(service_error(r.error()));
        return Json(nullptr);
    });
}

}  // namespace ondrel
