// The command bridge of a window: the page posts {key, args (JSON text)} to the "ondrel" script message
// handler and awaits the reply, an envelope {ok, value} or {ok, error} as JSON text.

#include <atomic>
#include <exception>
#include <memory>

#include <spdlog/spdlog.h>

#include "platform/shell/gtk/gtk_shell.hpp"
#include "platform/shell/gtk/main_thread.hpp"

namespace ondrel::gtk {

namespace {

constexpr const char* kHandlerName = "ondrel";

// One call's reply. The answer may come from any thread; the reply goes out on the main thread, once.
// A call whose every answer function is dropped unanswered is still answered, with an error.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, std::string key)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))),
          key_(std::move(key)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    ~PendingReply() {
        if (!answered_.load()) send({false, Json("Command " + key_ + " ended without an answer")});
        // The last references go on the main thread, after any reply still queued there.
        post_to_main([reply = reply_, context = context_] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

    void send(CommandAnswer answer) {
        if (answered_.exchange(true)) return;
        Json envelope = Json::object();
        envelope["ok"] = answer.ok;
        envelope[answer.ok ? "value" : "error"] = std::move(answer.value);
        std::string text = envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
        post_to_main([reply = reply_, context = context_, text = std::move(text)] {
            JSCValue* value = jsc_value_new_string(context, text.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
        });
    }

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    std::string key_;
    std::atomic<bool> answered_{false};
};

// By label, not by record: a message that arrives while its window goes finds no record.
struct BridgeBinding {
    GtkShell* shell;
    std::string label;
};

std::string string_property(JSCValue* object, const char* name, bool& ok) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::string out;
    if (value != nullptr && jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        out = text;
        g_free(text);
    } else if (value == nullptr || !jsc_value_is_undefined(value)) {
        ok = false;
    }
    if (value != nullptr) g_object_unref(value);
    return out;
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
    const auto& binding = *static_cast<BridgeBinding*>(data);
    bool ok = jsc_value_is_object(message);
    std::string key = ok ? string_property(message, "key", ok) : "";
    std::string args = ok ? string_property(message, "args", ok) : "";
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message), key);
    if (!ok || key.empty()) {
        pending->send({false, Json("The bridge message must be {key, args} with text values")});
        return TRUE;
    }
    ShellWindow* record = binding.shell->find_window(binding.label);
    if (record == nullptr || record->view == nullptr) return TRUE;  // the window is going; the holder answers
    const char* uri = webkit_web_view_get_uri(record->view);
    PageCall call{record->label, uri == nullptr ? "" : uri, std::move(key), std::move(args),
                  [pending](CommandAnswer answer) { pending->send(std::move(answer)); }};
    try {
        binding.shell->bridge().handle(std::move(call));
    } catch (const std::exception& e) {
        pending->send({false, Json(std::string("The call could not be started: ") + e.what())});
    }
    return TRUE;
}

}  // namespace

void connect_script_bridge(GtkShell& shell, ShellWindow& record, WebKitUserContentManager* manager) {
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
    auto* binding = new BridgeBinding{&shell, record.label};
    g_signal_connect_data(manager, "script-message-with-reply-received::ondrel", G_CALLBACK(on_script_message),
                          binding, [](gpointer p, GClosure*) { delete static_cast<BridgeBinding*>(p); },
                          GConnectFlags{});
}

}  // namespace ondrel::gtk
