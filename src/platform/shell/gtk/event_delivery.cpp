// Hands a batch of events to a page as data: one fixed function, whose code the page's engine compiles once
// and reuses, called with the batch's JSON text. The page's batch entry parses it, gives each event to the
// page's event entry and answers once it has painted what they changed; a page without the entry (one that
// listens to nothing) answers at once.

#include <memory>

#include "platform/shell/gtk/gtk_shell.hpp"

namespace ondrel::gtk {

namespace {

constexpr const char* kDeliverEvents = R"JS(
const take = window.__ONDREL_EVENTS__;
if (typeof take === "function") await take(events);
)JS";

struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};

using Done = std::function<void()>;

void on_delivered(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Done> done(static_cast<Done*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value != nullptr) g_object_unref(value);
    if (error != nullptr) g_error_free(error);
    (*done)();
}

gboolean on_due(gpointer data) {
    (*static_cast<Done*>(data))();
    return G_SOURCE_REMOVE;
}

void forget_due(gpointer data) { delete static_cast<Done*>(data); }

}  // namespace

void deliver_events(WebKitWebView* view, const std::string& batch, std::function<void()> done) {
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "events", g_variant_new_string(batch.c_str()));
    const std::unique_ptr<GVariant, VariantUnref> held(g_variant_ref_sink(g_variant_dict_end(&arguments)));
    webkit_web_view_call_async_javascript_function(view, kDeliverEvents, -1, held.get(), nullptr, nullptr, nullptr,
                                                   on_delivered, new Done(std::move(done)));
}

void after_on_main(std::chrono::milliseconds delay, std::function<void()> fire) {
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), on_due, new Done(std::move(fire)),
                       forget_due);
}

}  // namespace ondrel::gtk
