// Hands a batch of events to a page as data: one fixed function, whose code the page's engine compiles once
// and reuses, called with the batch's JSON text, which the page parses. Each event goes to the page's entry
// on its own, so one that throws does not keep the rest from it.

#include <memory>

#include "platform/shell/gtk/gtk_shell.hpp"

namespace ondrel::gtk {

namespace {

constexpr const char* kDeliverEvents = R"JS(
for (const [event, payload] of JSON.parse(events)) {
  const entry = window.__ONDREL_EVENT__;
  if (typeof entry !== "function") return;
  try {
    entry(event, payload);
  } catch (error) {
    console.error("[bridge] event " + event + " failed", error);
  }
}
)JS";

struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};

}  // namespace

void deliver_events(WebKitWebView* view, const std::string& batch) {
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "events", g_variant_new_string(batch.c_str()));
    const std::unique_ptr<GVariant, VariantUnref> held(g_variant_ref_sink(g_variant_dict_end(&arguments)));
    webkit_web_view_call_async_javascript_function(view, kDeliverEvents, -1, held.get(), nullptr, nullptr, nullptr,
                                                   nullptr, nullptr);
}

}  // namespace ondrel::gtk
