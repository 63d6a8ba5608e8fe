// The filter of the web view's context menu, on menus made of WebKit's own stock items.

#include "platform/shell/gtk/context_menu.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ondrel::gtk {
namespace {

// Lists the stock action of each item in menu order. WebKit reports a separator as NO_ACTION, so a
// separator left behind shows up in a comparison as well.
std::vector<WebKitContextMenuAction> actions_of(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuAction> out;
    for (GList* it = webkit_context_menu_get_items(menu); it != nullptr; it = it->next) {
        out.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(it->data)));
    }
    return out;
}

// The reverse of actions_of: NO_ACTION in the list makes a separator, anything else a stock item.
// New items have a floating reference that the menu takes over on append; the menu itself belongs
// to the caller, who must unref it.
WebKitContextMenu* menu_of(const std::vector<WebKitContextMenuAction>& actions) {
    WebKitContextMenu* menu = webkit_context_menu_new();
    for (const auto action : actions) {
        webkit_context_menu_append(menu, action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                             ? webkit_context_menu_item_new_separator()
                                             : webkit_context_menu_item_new_from_stock_action(action));
    }
    return menu;
}

TEST(ContextMenu, AFieldKeepsOnlyItsEditingItemsInTheirOrder) {
    WebKitContextMenu* menu = menu_of(
        {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, WEBKIT_CONTEXT_MENU_ACTION_STOP,
         WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, WEBKIT_CONTEXT_MENU_ACTION_CUT,
         WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE,
         WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
         WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, WEBKIT_CONTEXT_MENU_ACTION_UNICODE});
    // Of thirteen items four stay. Both separators go, and so does Delete, although it sits among
    // the editing items that are kept.
    EXPECT_TRUE(keep_editing_items(menu));
    EXPECT_EQ(actions_of(menu), (std::vector<WebKitContextMenuAction>{
                                    WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                                    WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}));
    g_object_unref(menu);
}

TEST(ContextMenu, AMenuOfNavigationAndLinksAloneIsLeftEmpty) {
    WebKitContextMenu* menu =
        menu_of({WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
                 WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK});
    // The result tells whether an editing item is left: false comes with a menu emptied in place,
    // which the caller still owns and releases.
    EXPECT_FALSE(keep_editing_items(menu));
    EXPECT_EQ(webkit_context_menu_get_n_items(menu), 0u);
    g_object_unref(menu);
}

}  // namespace
}  // namespace ondrel::gtk
