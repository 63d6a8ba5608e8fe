// Menus the page builds from items it holds by handle: text, check, icon and predefined items and
// submenus, set as the windows' bar or opened at the pointer. A bar follows later changes of its items.

#include <algorithm>
#include <atomic>
#include <mutex>

#include "app/app_context.hpp"
#include "app/shell_services/core_services.hpp"
#include "app/shell_services/image_resource.hpp"
#include "app/shell_services/service_args.hpp"

namespace ondrel {

using json::Json;

namespace {

using Kind = PageMenuItem::Kind;

// One item or menu; a menu is a submenu without text of its own.
struct MenuNode final : Resource {
    // Zero until make() has stored the node in the resource table, which gives the number.
    ResourceTable::Rid rid = 0;
    std::string kind_name;
    PageMenuItem item;  // its own fields; its children below
    // Shared, not copied: an item put into two menus by its handle is one node, so a new text
    // shows in both.
    std::vector<std::shared_ptr<MenuNode>> children;
};

// Every page's menu state; the tree is changed and read under one lock.
struct Menus {
    // Each command that touches menus holds this for its whole run, calls to the shell included.
    // The methods of MenuService therefore take no lock; taking it again on the same thread would
    // deadlock.
    std::mutex mutex;
    // Null until a page sets a bar. The pointer keeps the whole tree alive even when the page's
    // handle to it is gone.
    std::shared_ptr<MenuNode> app_bar;
    std::map<std::string, std::shared_ptr<MenuNode>> window_bars;
    // Numbers the items that come without an id: "item-1", "item-2" and so on. One counter serves
    // all windows, so generated ids do not repeat.
    std::atomic<std::uint64_t> next_id{1};
};

// "Menu" and "Submenu" lead to the same kind, which is why a node also keeps the name it was made
// with for the page.
const std::map<std::string, Kind>& kinds() {
    static const std::map<std::string, Kind> k{{"Menu", Kind::Submenu},  {"Submenu", Kind::Submenu},
                                               {"MenuItem", Kind::Text}, {"Check", Kind::Check},
                                               {"Icon", Kind::Icon},     {"Predefined", Kind::Predefined}};
    return k;
}

std::optional<MenuItem> predefined_named(std::string_view name) {
    static const std::map<std::string_view, MenuItem> k{{"Quit", MenuItem::Quit},           {"Cut", MenuItem::Cut},
                                                        {"Copy", MenuItem::Copy},           {"Paste", MenuItem::Paste},
                                                        {"SelectAll", MenuItem::SelectAll}, {"About", MenuItem::About}};
    const auto it = k.find(name);
    if (it == k.end()) return std::nullopt;
    return it->second;
}

// "CmdOrCtrl+Shift+S" -> "<Control><Shift>s"; empty when it is no accelerator.
std::string gtk_accelerator(const std::string& text) {
    // `out` gathers the modifiers and `key` the single other key. For "CmdOrCtrl+Shift+S" the
    // parts start at 0, 10 and 16; after the last one `start` is 18, past the length of 17, and
    // the loop ends.
    std::string out, key;
    std::size_t start = 0;
    // The `<=` gives a trailing "+" one more, empty part: "Ctrl+" has `start` equal to its length
    // 5 after the first round, and that empty part is refused below.
    while (start <= text.size()) {
        // Searching from the second character of a part lets "+" itself be the key: in "Ctrl++"
        // the part that starts at 5 is "+", not an empty text.
        const auto plus = text.find('+', start == text.size() ? start : start + 1);
        const std::string part = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        start = plus == std::string::npos ? text.size() + 1 : plus + 1;
        std::string lower = part;
        // Modifiers are compared in lower case, so "Shift" and "SHIFT" are the same. The `unsigned
        // char` keeps std::tolower away from negative values.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower == "cmdorctrl" || lower == "commandorcontrol" || lower == "ctrl" || lower == "control") {
            out += "<Control>";
        } else if (lower == "shift") {
            out += "<Shift>";
        } else if (lower == "alt" || lower == "option") {
            out += "<Alt>";
        } else if (lower == "super" || lower == "cmd" || lower == "command" || lower == "meta") {
            // "Cmd" alone lands here, while "CmdOrCtrl" has already been taken as Control above.
            out += "<Super>";
        } else if (key.empty() && !part.empty()) {
            // A single letter is stored in lower case, "S" as "s"; a longer name such as "F5"
            // keeps the spelling it was given.
            key = part.size() == 1 ? lower : part;
        } else {
            // Reached by a second key, as in "A+B", or by an empty part.
            return "";
        }
    }
    // Modifiers without a key, as in "Ctrl+Shift", are no accelerator either.
    return key.empty() ? "" : out + key;
}

// Makes nodes from the page's options, finds them again by handle and sends the bars to the shell.
// The caller must hold the lock in menus_. Bad arguments are thrown as ServiceArgumentError, while
// shell failures come back as a Status.
class MenuService {
public:
    explicit MenuService(std::shared_ptr<ShellServiceState> state) : state_(std::move(state)) {}

    // `ref` may be a command's whole arguments or a nested reference, as both carry "rid". The
    // lookup uses the calling window's label.
    std::shared_ptr<MenuNode> node(const ServiceCallContext& ctx, const Json& ref, const std::string& key) {
        const ServiceArgs a(ref, key);
        const auto rid = a.get<ResourceTable::Rid>("rid");
        auto n = state_->resources.get<MenuNode>(ctx.window_label, rid);
        if (!n) throw ServiceArgumentError("The resource id " + std::to_string(rid) + " is invalid.");
        return n;
    }

    // An item made from its options; items of a submenu's options are made with it.
    std::shared_ptr<MenuNode> make(ServiceCallContext& ctx, const std::string& kind_name, const Json& options,
                                   const std::string& key) {
        const auto kind = kinds().find(kind_name);
        if (kind == kinds().end())
            throw ServiceArgumentError("invalid args `kind` for command `" + key + "`: unknown kind " + kind_name);
        auto n = std::make_shared<MenuNode>();
        n->kind_name = kind_name;
        n->item.kind = kind->second;
        // Options that are not an object count as empty, so the item is still made, with the
        // defaults below.
        const Json given = options.is_object() ? options : Json::object();
        const ServiceArgs o(given, key);
        n->item.id = o.get<std::optional<std::string>>("id").value_or("");
        if (n->item.id.empty()) n->item.id = "item-" + std::to_string(menus_.next_id++);
        n->item.text = o.get<std::optional<std::string>>("text").value_or("");
        n->item.enabled = o.get<std::optional<bool>>("enabled").value_or(true);
        n->item.checked = o.get<std::optional<bool>>("checked").value_or(false);
        if (const auto acc = o.get<std::optional<std::string>>("accelerator")) set_accelerator(*n, *acc);
        if (const auto icon = o.get<std::optional<ResourceTable::Rid>>("icon")) set_icon(ctx, *n, *icon);
        if (n->item.kind == Kind::Predefined) {
            const auto name = o.get<std::optional<std::string>>("item").value_or("");
            // A missing name becomes empty, is not found and is reported as "(none)".
            n->item.predefined = predefined_named(name);
            if (!n->item.predefined) {
                throw ServiceArgumentError("This predefined item is not offered on Linux: " +
                                           (name.empty() ? "(none)" : name));
            }
        }
        if (n->item.kind == Kind::Submenu) {
            // Together with item_from this recurses, so a nested description becomes a whole tree
            // in which each new node has its own handle.
            for (const auto& child : o.value("items")) n->children.push_back(item_from(ctx, child, key));
        }
        // Stored last, so an item refused by a check above gets no handle. The table owns the node
        // and the node keeps only the number, so the two do not hold each other alive.
        n->rid = state_->resources.add(ctx.window_label, n);
        return n;
    }

    // An item given by handle ({"rid"}) or by its options ({"kind", ...}).
    std::shared_ptr<MenuNode> item_from(ServiceCallContext& ctx, const Json& ref, const std::string& key) {
        // The order decides: a handle wins over all other fields. Without "kind", {"item": "Quit"}
        // is a predefined item and {"items": [...]} a submenu; what remains, such as {"text":
        // "Open"}, becomes a plain item.
        if (ref.is_object() && ref.contains("rid")) return node(ctx, ref, key);
        if (ref.is_object() && ref.contains("item") && !ref.contains("kind")) return make(ctx, "Predefined", ref, key);
        if (ref.is_object() && ref.contains("items") && !ref.contains("kind")) return make(ctx, "Submenu", ref, key);
        if (ref.is_object() && ref.contains("kind")) return make(ctx, ref["kind"].get<std::string>(), ref, key);
        return make(ctx, "MenuItem", ref, key);
    }

    // An empty text clears the accelerator. One that cannot be read throws before the assignment,
    // so the old one stays.
    void set_accelerator(MenuNode& n, const std::string& text) {
        const std::string gtk = text.empty() ? "" : gtk_accelerator(text);
        if (!text.empty() && gtk.empty()) throw ServiceArgumentError("Invalid accelerator: " + text);
        n.item.accelerator = gtk;
    }

    void set_icon(ServiceCallContext& ctx, MenuNode& n, std::optional<ResourceTable::Rid> rid) {
        if (!rid) {
            n.item.icon.reset();
            return;
        }
        const auto image = state_->resources.get<ImageResource>(ctx.window_label, *rid);
        if (!image) throw ServiceArgumentError("The resource id " + std::to_string(*rid) + " is invalid.");
        // The node shares the picture itself, so the icon stays when the page lets go of the image
        // handle.
        n.item.icon = image->image;
    }

    // Copies the tree below `n` into plain values for the shell, which therefore holds no nodes.
    // Only the copies get `items` filled in; in the nodes the children stay the one source. The
    // fields of `n` itself are left out, so a bar needs no text.
    static std::vector<PageMenuItem> items_of(const MenuNode& n) {
        std::vector<PageMenuItem> out;
        out.reserve(n.children.size());
        for (const auto& c : n.children) {
            PageMenuItem i = c->item;
            i.items = items_of(*c);
            out.push_back(std::move(i));
        }
        return out;
    }

    static Json ref_json(const MenuNode& n) { return Json{{"rid", n.rid}, {"id", n.item.id}, {"kind", n.kind_name}}; }

    // Goes depth first, each child before its own children and those before the next sibling, so
    // the first of several equal ids wins. The menu `n` itself is never the answer.
    static const MenuNode* find_id(const MenuNode& n, const std::string& id) {
        for (const auto& c : n.children) {
            if (c->item.id == id) return c.get();
            if (const auto* hit = find_id(*c, id)) return hit;
        }
        return nullptr;
    }

    // The bars shown again after a change of any item, so they never show an old text or state.
    Status refresh(App& app) {
        // Each bar is sent whole. The one for the app goes first and the windows' own bars after
        // it, so the later call for a window carries its own bar. The first failure ends the
        // round.
        if (menus_.app_bar) {
            if (auto ok = app.shell().set_page_menu(std::nullopt, items_of(*menus_.app_bar)); !ok) return ok;
        }
        for (const auto& [window, bar] : menus_.window_bars) {
            if (auto ok = app.shell().set_page_menu(window, items_of(*bar)); !ok) return ok;
        }
        return {};
    }

    Menus menus_;
    std::shared_ptr<ShellServiceState> state_;
};

// The last step of the commands that change a menu. When the shell fails, the page gets the error
// in place of `value`, but the change in the tree stays and goes out again with the next refresh.
ServiceResult done(App& app, MenuService& s, Json value) {
    if (auto ok = s.refresh(app); !ok) return std::unexpected(service_error(ok.error()));
    return value;
}

std::size_t position_in(const ServiceArgs& a, std::size_t size, const std::string& key) {
    const auto at = a.get<std::size_t>("position");
    // The size itself is allowed, as inserting there means at the end: a menu of three items takes
    // 0 to 3.
    if (at > size) throw ServiceArgumentError("invalid args `position` for command `" + key + "`: past the end");
    return at;
}

}  // namespace

void register_menu_service(ServiceRegistry& registry, std::shared_ptr<ShellServiceState> state) {
    // One service for all the handlers below; their copies of this pointer keep it alive after the
    // function returns.
    auto service = std::make_shared<MenuService>(std::move(state));
    using Fn = ServiceResult (*)(MenuService&, ServiceCallContext&, const Json&, const std::string&);
    // Wraps a handler with the lock and its full key. `Fn` is a plain function pointer, so the
    // lambdas passed here cannot capture and get the service as an argument.
    const auto add = [&registry, service](const char* command, Fn fn) {
        const std::string key = std::string("plugin:menu|") + command;
        registry.add_command("menu", command, [service, fn, key](ServiceCallContext& ctx, const Json& args) {
            std::lock_guard lock(service->menus_.mutex);
            return fn(*service, ctx, args, key);
        });
    };
    add("new", [](MenuService& s, ServiceCallContext& ctx, const Json& args, const std::string& key) -> ServiceResult {
        const ServiceArgs a(args, key);
        const auto n = s.make(ctx, a.get<std::string>("kind"), a.value("options"), key);
        return Json::array({n->rid, n->item.id});
    });
    // Shared by append, prepend and insert. It takes a position besides the usual arguments, so it
    // does not fit `add`, and those three commands take the lock themselves.
    const auto insert = [](MenuService& s, ServiceCallContext& ctx, const Json& args, const std::string& key,
                           std::optional<std::size_t> at) -> ServiceResult {
        const ServiceArgs a(args, key);
        const auto menu = s.node(ctx, args, key);
        if (menu->item.kind != Kind::Submenu) return std::unexpected(Json("Only a menu or submenu holds items"));
        Json items = a.value("items");
        // A single item may come without a list around it.
        if (!items.is_array()) items = Json::array({items});
        std::vector<std::shared_ptr<MenuNode>> made;
        // All items are made before the menu is touched, so one that throws leaves the menu as it
        // was.
        for (const auto& i : items) made.push_back(s.item_from(ctx, i, key));
        // No position means the end. In a menu of three, append gives 3 and prepend 0; several
        // items keep the order they were given in.
        const std::size_t where = at ? std::min(*at, menu->children.size()) : menu->children.size();
        menu->children.insert(menu->children.begin() + static_cast<std::ptrdiff_t>(where), made.begin(), made.end());
        return done(ctx.app, s, nullptr);
    };
    registry.add_command("menu", "append", [service, insert](ServiceCallContext& ctx, const Json& args) {
        std::lock_guard lock(service->menus_.mutex);
        return insert(*service, ctx, args, "plugin:menu|append", std::nullopt);
    });
    registry.add_command("menu", "prepend", [service, insert](ServiceCallContext& ctx, const Json& args) {
        std::lock_guard lock(service->menus_.mutex);
        return insert(*service, ctx, args, "plugin:menu|prepend", 0);
    });
    registry.add_command("menu", "insert", [service, insert](ServiceCallContext& ctx, const Json& args) {
        std::lock_guard lock(service->menus_.mutex);
        const std::string key = "plugin:menu|insert";
        const ServiceArgs a(args, key);
        const auto menu = service->node(ctx, args, key);
        // The lock is already held, so the size checked here is still right when the items go in.
        return insert(*service, ctx, args, key, position_in(a, menu->children.size(), key));
    });
    add("remove",
        [](MenuService& s, ServiceCallContext& ctx, const Json& args, const std::string& key) -> ServiceResult {
            const ServiceArgs a(args, key);
            const auto menu = s.node(ctx, args, key);
            const auto item = s.node(ctx, a.value("item"), key);
            // Compares nodes, not ids: each place of this node directly in the menu is removed,
            // but none inside its submenus. An item that is not there is no error, and its handle
            // can be used again later.
            std::erase(menu->children, item);
            return done(ctx.app, s, nullptr);
        });
    add("remove_at",
        [](MenuService& s, ServiceCallContext& ctx, const Json& args, const std::string& key) -> ServiceResult {
            const ServiceArgs a(args, key);
            const auto menu = s.node(ctx, args, key);
            const auto at = a.get<std::size_t>("position");
            // Unlike insert, a position past the end is no error. Nothing has changed, so the bars
            // are not sent again.
            if (at >= menu->children.size()) return Json(nullptr);
            // Holds the node beyond the erase, since the answer is built from it.
            const auto removed = menu->children[at];
            menu->children.erase(menu->children.begin() + static_cast<std::ptrdiff_t>(at));
            return done(ctx.app, s, MenuService::ref_json(*removed));
        });
    add("items",
        [](MenuService& s, ServiceCallContext& ctx, const Json& args, const std::string& key) -> ServiceResult {
            Json out = Json::array();
            for (const auto& c : s.node(ctx, args, key)->children) out.push_back(MenuService::ref_json(*c));
            return out;
        });
    add("get", [](MenuService& s, ServiceCallContext& ctx, const Json& args, const std::string& key) -> ServiceResult {
        const ServiceArgs a(args, key);
        const auto* hit = MenuService::find_id(*s.node(ctx, args, key), a.get<std::string>("id"));
        if (hit == nullptr) return Json(nullptr);
        return MenuService::ref_json(*hit);
    });
    add("popup",
        [](MenuService& s, ServiceCallContext& ctx, const Json& args, const std::string& key) -> ServiceResult {
            const ServiceArgs a(args, key);
            const auto menu = s.node(ctx, args, key);
            // Stays empty when the page gives no point; a given point needs both x and y.
            std::optional<std::pair<int, int>> at;
            if (const Json p = a.value("at"); p.is_object()) {
                const ServiceArgs pa(p, key);
                at = std::pair{pa.get<int>("x"), pa.get<int>("y")};
            }
            const auto window = a.get<std::optional<std::string>>("window").value_or(ctx.window_label);
            // Gets a copy that is not recorded in menus_, so later changes of the items reach the
            // bars but not this popup.
            if (auto ok = ctx.app.shell().popup_page_menu(window, MenuService::items_of(*menu), at); !ok) {
                return std::unexpected(service_error(ok.error()));
            }
            return Json(nullptr);
        });
    add("create_default",
        [](MenuService& s, ServiceCallContext& ctx, const Json&, const std::string& key) -> ServiceResult {
            // The same menus the program gives its windows: File, Edit and Help of predefined items.
            const Json options = {
                {"items",
                 {{{"text", "File"}, {"items", {{{"item", "Quit"}}}}},
                  {{"text", "Edit"},
                   {"items", {{{"item", "Cut"}}, {{"item", "Copy"}}, {{"item", "Paste"}}, {{"item", "SelectAll"}}}}},
                  {{"text", "Help"}, {"items", {{{"item", "About"}}}}}}}};
            // The entries above name no kind: item_from tells submenus from predefined items by
            // their fields. The page only receives the handle and id; nothing is shown until it
            // sets the menu.
            const auto n = s.make(ctx, "Menu", options, key);
            return Json::array({n->rid, n->item.id});
        });
    add("set_as_app_menu",
        [](MenuService& s, ServiceCallContext& ctx, const Json& args, const std::string& key) -> ServiceResult {
            auto menu = s.node(ctx, args, key);
            // Taken before the assignment, so the page learns which bar it replaced, or null the
            // first time.
            const auto previous = s.menus_.app_bar;
            s.menus_.app_bar = std::move(menu);
            return done(ctx.app, s, previous ? MenuService::ref_json(*previous) : Json(nullptr));
        });
    add("set_as_window_menu",
        [](MenuService& s, ServiceCallContext& ctx, const Json& args, const std::string& key) -> ServiceResult {
            const ServiceArgs a(args, key);
            auto menu = s.node(ctx, args, key);
            const auto window = a.get<std::optional<std::string>>("window").value_or(ctx.window_label);
            // Must come before the lookup below, which creates a missing entry: for an unknown
            // label that would leave a null bar, and refresh follows every pointer in the map.
            if (!ctx.app.shell().has_window(window)) return std::unexpected(Json("No window labelled " + window));
            auto& slot = s.menus_.window_bars[window];
            const auto previous = slot;
            slot = std::move(menu);
            return done(ctx.app, s, previous ? MenuService::ref_json(*previous) : Json(nullptr));
        });
    add("text", [](MenuService& s, ServiceCallContext& ctx, const Json& args, const std::string& key) -> ServiceResult {
        return Json(s.node(ctx, args, key)->item.text);
    });
    add("set_text",
        [](MenuService& s, ServiceCallContext& ctx, const Json& args, const std::string& key) -> ServiceResult {
            // Changes the shared node, so each menu that holds the item has the new text; done()
            // then sends the bars again.
            s.node(ctx, args, key)->item.text = ServiceArgs(args, key).get<std::string>("text");
            return done(ctx.app, s, nullptr);
        });
    add("is_enabled",
        [](MenuService& s, ServiceCallContext& ctx, const Json& args, const std::string& key) -> ServiceResult {
            return Json(s.node(ctx, args, key)->item.enabled);
        });
    add("set_enabled",
        [](MenuService& s, ServiceCallContext& ctx, const Json& args, const std::string& key) -> ServiceResult {
            s.node(ctx, args, key)->item.enabled = ServiceArgs(args, key).get<bool>("enabled");
            return done(ctx.app, s, nullptr);
        });
    add("set_accelerator",
        [](MenuService& s, ServiceCallContext& ctx, const Json& args, const std::string& key) -> ServiceResult {
            // A null accelerator becomes the empty text, which clears it.
            s.set_accelerator(*s.node(ctx, args, key),
                              ServiceArgs(args, key).get<std::optional<std::string>>("accelerator").value_or(""));
            return done(ctx.app, s, nullptr);
        });
    add("is_checked",
        [](MenuService& s, ServiceCallContext& ctx, const Json& args, const std::string& key) -> ServiceResult {
            const auto n = s.node(ctx, args, key);
            if (n->item.kind != Kind::Check) return std::unexpected(Json("Only a check item is checked or not"));
            return Json(n->item.checked);
        });
    add("set_checked",
        [](MenuService& s, ServiceCallContext& ctx, const Json& args, const std::string& key) -> ServiceResult {
            const auto n = s.node(ctx, args, key);
            // Tested before the new value is read, so items of other kinds keep their state.
            if (n->item.kind != Kind::Check) return std::unexpected(Json("Only a check item is checked or not"));
            n->item.checked = ServiceArgs(args, key).get<bool>("checked");
            return done(ctx.app, s, nullptr);
        });
    add("set_icon",
        [](MenuService& s, ServiceCallContext& ctx, const Json& args, const std::string& key) -> ServiceResult {
            const auto n = s.node(ctx, args, key);
            if (n->item.kind != Kind::Icon) return std::unexpected(Json("Only an icon item has an icon"));
            // A null icon takes the picture away.
            s.set_icon(ctx, *n, ServiceArgs(args, key).get<std::optional<ResourceTable::Rid>>("icon"));
            return done(ctx.app, s, nullptr);
        });
    // Registered all the same, so the page gets this explanation as an error value. They touch no
    // menu and so take no lock.
    for (const char* mac : {"set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp"}) {
        registry.add_command("menu", mac, [](ServiceCallContext&, const Json&) -> ServiceResult {
            return std::unexpected(Json("The Window and Help menus of the application are macOS's; Linux has none"));
        });
    }
}

}  // namespace ondrel
