#include "platform/shell/gtk/page_memory.hpp"

namespace ondrel::gtk {

WebKitWebContext* new_app_web_context(WebKitWebsiteDataManager* data) {
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    // No memory cache of what the app's schemes answer (they answer from memory already) and no cache of
    // pages left: the one page is reloaded, never gone back to.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

}  // namespace ondrel::gtk
