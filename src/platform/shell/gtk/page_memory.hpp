#pragma once
// The web context of the app's pages. WebKit's default cache model suits a browser going from site to
// site: a memory cache of resources and of pages gone back from, sized for browsing. This program shows
// one page of its own, served from its own memory, for hours.

#include <webkit2/webkit2.h>

namespace ondrel::gtk {

// A web context over `data` for the app's pages; the caller owns it.
WebKitWebContext* new_app_web_context(WebKitWebsiteDataManager* data);

}  // namespace ondrel::gtk
