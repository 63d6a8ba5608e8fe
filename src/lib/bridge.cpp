/*
 * Routes a call from the page to a service command or to one of the app's own commands, and
 * reports the outcome through the call's answer callback. Permission is decided before any lookup,
 * so a refused caller cannot tell whether the name exists. Service commands run in a spawned task,
 * while other keys go to invoke_handler.
 */
#include "lib/bridge.hpp"

#include "lib/dispatcher.hpp"

namespace ondrel {

namespace {
std::string not_found_text(const std::string& key) { return "Command " + key + " not found"; }
}  // namespace

void Bridge::handle(PageCall call) const {
    if (!authority.allows(call.window_label, call.origin, call.key)) {
        call.answer({false, Json(CommandAuthority::refusal_text(call.key))});
        return;
    }
    if (call.key.starts_with("plugin:")) {
        const ServiceCommandFn* fn = services.find(call.key);
        if (fn == nullptr) {
            call.answer({false, Json(not_found_text(call.key))});
            return;
        }
        app.tasks().spawn([this, fn, call = std::move(call)]() mutable {
            Json args = Json::object();
            try {
                // Empty or malformed argument text leaves args as an empty object, and the service
                // command still runs.
                if (!call.args_json.empty()) args = Json::parse(call.args_json);
            } catch (const nlohmann::json::exception&) {
            }
            ServiceCallContext ctx{app, call.window_label, call.origin, &authority};
            try {
                auto result = (*fn)(ctx, args);
                if (result) {
                    call.answer({true, std::move(*result)});
                } else {
                    call.answer({false, std::move(result.error())});
                }
            } catch (const std::exception& e) {
                call.answer({false, Json(std::string(e.what()))});
            }
        });
        return;
    }
    // The callback and key are copied first, because the call's members are moved into CommandCall
    // and both are still needed if invoke_handler returns false.
    auto answer = call.answer;
    const std::string key = call.key;
    if (!invoke_handler(app, CommandCall{std::move(call.key), std::move(call.args_json), std::move(call.window_label),
                                         std::move(call.answer)})) {
        answer({false, Json(not_found_text(key))});
    }
}

}  // namespace ondrel
