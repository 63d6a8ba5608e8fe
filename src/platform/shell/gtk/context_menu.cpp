/*
 * Filters the web view's context menu as it is about to open. The signal handler suppresses the
 * menu outside editable fields; inside one it strips the menu in place and lets WebKit show what
 * is left.
 */
#include "platform/shell/gtk/context_menu.hpp"

#include <vector>

namespace ondrel::gtk {

namespace {

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
    // TRUE: handled, nothing is shown.
    if (hit == nullptr || !webkit_hit_test_result_context_is_editable(hit)) return TRUE;
    // The signal's result is inverted: FALSE lets the menu open, TRUE suppresses one that ended up
    // empty.
    return keep_editing_items(menu) ? FALSE : TRUE;
}

}  // namespace

bool is_kept_editing_action(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return true;
        // Separators and custom items land here too, so they are removed with the rest.
        default: return false;
    }
}

bool keep_editing_items(WebKitContextMenu* menu) {
    // Collected first and removed afterwards, because removing an item during the walk would free
    // the list node being visited.
    std::vector<WebKitContextMenuItem*> dropped;
    for (GList* it = webkit_context_menu_get_items(menu); it != nullptr; it = it->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
        if (!is_kept_editing_action(webkit_context_menu_item_get_stock_action(item))) dropped.push_back(item);
    }
    for (WebKitContextMenuItem* item : dropped) webkit_context_menu_remove(menu, item);
    return webkit_context_menu_get_n_items(menu) > 0;
}

void connect_context_menu_filter(WebKitWebView* view) {
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace ondrel::gtk
