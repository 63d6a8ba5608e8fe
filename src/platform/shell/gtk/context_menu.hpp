#pragma once
// The web view's own context menu: a page of this app is no browser, so navigation items (Back,
// Forward, Stop, Reload) never show. Outside editable fields no menu opens; inside one only the
// editing items stay.

#include <webkit2/webkit2.h>

namespace ondrel::gtk {

// Whether an item of this stock action stays in the menu of an editable field.
bool is_kept_editing_action(WebKitContextMenuAction action);

// Removes every item but the kept editing ones, in place; answers whether any item is left.
bool keep_editing_items(WebKitContextMenu* menu);

// Connects the filter to a view's "context-menu" signal.
void connect_context_menu_filter(WebKitWebView* view);

}  // namespace ondrel::gtk
