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

using Json = nlohmann::ordered_json;

constexpr const char* kHandlerName = "ondrel";

// The engine answers a page's message in a context it shares between all of them and tears down once it
// has been idle for ten seconds; the next message comes in a new one. A reply value must be made in the
// context the engine is using when the reply goes out: one made in a context the engine has let go (a call
// answered after such an idle spell, the save dialog held open, a long answer) mixes two engines' values
// and corrupts the engine's memory, which shows later, when a VM is torn down. So a pending reply keeps
// only a weak reference to the context its call came in: alive, the engine still uses it; gone, the
// current context is taken from the value of a small script run in the call's page.
struct ReplyTarget {
    WebKitScriptMessageReply* reply;
    GWeakRef context;
    GtkShell* shell;
    std::string label;
};

void return_text(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

// A reply waiting for the page's script value, which comes in the engine's current context.
struct DeferredReply {
    WebKitScriptMessageReply* reply;
    std::string text;
};

void on_current_context(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<DeferredReply> deferred(static_cast<DeferredReply*>(data));
    GError* error = nullptr;
    JSCValue* probe = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (probe != nullptr) {
        return_text(deferred->reply, jsc_value_get_context(probe), deferred->text);
        g_object_unref(probe);
    } else {
        spdlog::warn("a bridge reply could not be delivered: {}", error != nullptr ? error->message : "no context");
        webkit_script_message_reply_return_error_message(deferred->reply, "The answer could not be delivered");
    }
    if (error != nullptr) g_error_free(error);
    webkit_script_message_reply_unref(deferred->reply);
}

// On the main thread.
void deliver(ReplyTarget& target, std::string text) {
    if (auto* context = static_cast<JSCContext*>(g_weak_ref_get(&target.context)); context != nullptr) {
        return_text(target.reply, context, text);
        g_object_unref(context);
        return;
    }
    ShellWindow* record = target.shell->find_window(target.label);
    // Without its page the reply is answered when its last reference goes.
    if (record == nullptr || record->view == nullptr) return;
    auto* deferred = new DeferredReply{webkit_script_message_reply_ref(target.reply), std::move(text)};
    webkit_web_view_evaluate_javascript(record->view, "0", -1, nullptr, nullptr, nullptr, on_current_context, deferred);
}

// One call's reply. The answer may come from any thread; the reply goes out on the main thread, once.
// A call whose every answer function is dropped unanswered is still answered, with an error. Only the
// answer's text crosses threads: the target is made, used and released on the main thread.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, GtkShell& shell, std::string label,
                 std::string key)
        : target_(new ReplyTarget{webkit_script_message_reply_ref(reply), {}, &shell, std::move(label)}),
          key_(std::move(key)) {
        g_weak_ref_init(&target_->context, context);
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    ~PendingReply() {
        if (!answered_.load()) send({false, Json("Command " + key_ + " ended without an answer")});
        // Released on the main thread, after any reply still queued there.
        post_to_main([target = target_] {
            g_weak_ref_clear(&target->context);
            webkit_script_message_reply_unref(target->reply);
            delete target;
        });
    }

    void send(CommandAnswer answer) {
        if (answered_.exchange(true)) return;
        std::string text;
        if (answer.written) {
            // {"ok":…,"value":…} (or "error"), the value writing itself into the text.
            text = answer.ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":";
            answer.written->append_json(text, false);
            text += '}';
        } else {
            Json envelope = Json::object();
            envelope["ok"] = answer.ok;
            envelope[answer.ok ? "value" : "error"] = std::move(answer.value);
            text = envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
        }
        post_to_main([target = target_, text = std::move(text)]() mutable { deliver(*target, std::move(text)); });
    }

private:
    ReplyTarget* target_;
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
    auto pending =
        std::make_shared<PendingReply>(reply, jsc_value_get_context(message), *binding.shell, binding.label, key);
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
        binding.shell->page_calls().handle(std::move(call));
    } catch (const std::exception& e) {
        pending->send({false, Json(std::string("The call could not be started: ") + e.what())});
    }
    return TRUE;
}

}  // namespace

void connect_script_bridge(GtkShell& shell, ShellWindow& record, WebKitUserContentManager* manager) {
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
    auto* binding = new BridgeBinding{&shell, record.label};
    g_signal_connect_data(
        manager, "script-message-with-reply-received::ondrel", G_CALLBACK(on_script_message), binding,
        [](gpointer p, GClosure*) { delete static_cast<BridgeBinding*>(p); }, GConnectFlags{});
}

}  // namespace ondrel::gtk
