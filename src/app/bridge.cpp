/*
 * Takes a page's call through the authority check and then along one of two routes: a key starting
 * with "plugin:" runs a registered service in a spawned task, any other goes to invoke_handler.
 * Refusals, unknown keys and results leave through the same wrapped answer function, which checks
 * the nesting of values not yet written out.
 */
#include "app/bridge.hpp"

#include "app/dispatcher.hpp"
#include "base/json/bounded.hpp"

namespace ondrel {

namespace {
std::string not_found_text(const std::string& key) { return "Command " + key + " not found"; }

// An answer nested beyond the bound is never written out: the shells' writers recurse once per level.
AnswerFn within_depth_answers(AnswerFn answer, std::string key) {
    return [answer = std::move(answer), key = std::move(key)](CommandAnswer a) {
        // A written answer is a record of fixed shape.
        if (!a.written && !json::within_depth(a.value)) {
            a = {false, Json("The answer of " + key + " was not sent: " + json::depth_error_text())};
        }
        answer(std::move(a));
    };
}
}  // namespace

void Bridge::handle(PageCall call) const {
    // Wrapped before the first refusal, so that no later path answers around the depth check. The
    // key is copied, since the lines below still need it.
    call.answer = within_depth_answers(std::move(call.answer), call.key);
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
        // The task holds this and fn as plain pointers, so the bridge and the registry must
        // outlive it.
        app.tasks().spawn([this, fn, call = std::move(call)]() mutable {
            // Args that come ready-made win over the text. Text that fails to parse for a reason
            // other than depth leaves the empty object, and the service still runs with it.
            Json args = Json::object();
            if (call.args) {
                args = std::move(*call.args);
            } else if (!call.args_json.empty()) {
                std::string error;
                auto parsed = json::parse_bounded<Json>(call.args_json, &error);
                if (parsed) {
                    args = std::move(*parsed);
                } else if (error == json::depth_error_text()) {
                    call.answer({false, Json("invalid args for " + call.key + ": " + error)});
                    return;
                }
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
    // Copied because the call below moves both out, and a false return must still be answered
    // under this key.
    auto answer = call.answer;
    const std::string key = call.key;
    if (!invoke_handler(app, CommandCall{std::move(call.key), std::move(call.args_json), std::move(call.window_label),
                                         std::move(call.answer), std::move(call.args)})) {
        answer({false, Json(not_found_text(key))});
    }
}

}  // namespace ondrel
