// Every service command the main window is granted is served: none answers that it is not found.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_authority.hpp"
#include "app/permissions/resolve_authority.hpp"
#include "app/service_registry.hpp"
#include "app/shell_services.hpp"
#include "support/headless_session.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using testing::Json;

// allows takes the page's address along with the window's label, because a grant can hold for
// local pages, for remote ones or for both.
constexpr const char* kApp = "ondrel://localhost/index.html";

// The table is resolved on the first call and then shared by the tests in this file, so the
// reference stays good while they run. If resolving throws, the static stays unset and the next
// call tries again.
const CommandAuthority& authority() {
    static const CommandAuthority table = resolve_command_authority(embedded_permission_sources());
    return table;
}

// A key in allowed() may be there for another window or a remote page, so each one is put to
// allows for main and the local page. The prefix leaves out the app's own commands, which are not
// found in the service registry.
std::vector<std::string> granted_to_main() {
    std::vector<std::string> keys;
    for (const auto& [key, entries] : authority().allowed()) {
        if (key.starts_with("plugin:") && authority().allows("main", kApp, key)) keys.push_back(key);
    }
    return keys;
}

TEST(GrantedCommands, EveryCommandGrantedToTheMainWindowHasAService) {
    ServiceRegistry registry;
    register_shell_services(registry);
    const auto keys = granted_to_main();
    // The exact count keeps the loop below from passing on an empty or shortened list. Granting
    // main another service command, or taking one away, means changing this number.
    ASSERT_EQ(keys.size(), 128u);
    for (const auto& key : keys) EXPECT_NE(registry.find(key), nullptr) << key;
}

// The commands that end the program, wait for a person or reach the network are left to their own tests;
// every other granted command is called through the program with no arguments.
bool called_here(const std::string& key) {
    // Each prefix ends with the bar, so it matches a whole plugin name and not a longer one that
    // begins alike.
    for (const char* left :
         {"plugin:process|", "plugin:dialog|", "plugin:updater|", "plugin:opener|", "plugin:clipboard-manager|"}) {
        if (key.starts_with(left)) return false;
    }
    return true;
}

// With no arguments many commands can only refuse, and that is fine here: a refusal passes as long
// as it has a text and does not say that the command is not found or not allowed. All calls share
// one session, so a command that ended the program would spoil those after it.
TEST(GrantedCommands, NoneAnswersThatItIsNotFound) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    int called = 0;
    for (const auto& key : granted_to_main()) {
        if (!called_here(key)) continue;
        const auto answer = s.call(key, Json::object());
        ++called;
        ASSERT_TRUE(answer.contains("ok")) << key << ": " << answer.dump();
        if (!answer["ok"].get<bool>()) {
            // An error may be a string or an object; dumping the object gives one text to search
            // in either case.
            const std::string error =
                answer["error"].is_string() ? answer["error"].get<std::string>() : answer["error"].dump();
            EXPECT_EQ(error.find("not found"), std::string::npos) << key << ": " << error;
            EXPECT_EQ(error.find("not allowed"), std::string::npos) << key << ": " << error;
            EXPECT_FALSE(error.empty()) << key;
        }
    }
    // Guards against called_here growing until the loop hardly calls anything. With 128 granted
    // commands, at most 27 may be left out.
    EXPECT_GT(called, 100);
    EXPECT_EQ(s.finish(), 0);
}

// command is the bare name, to which the loop adds the plugin prefix; args is sent as it stands
// and value is compared as JSON, so true and "true" differ.
struct PathCase {
    const char* command;
    Json args;
    Json value;
};

TEST(PathService, TextsAreTakenApartAndPutTogetherAsWritten) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    // Paths are worked out as text, without the files having to exist. Joining /a, b/, ../c and
    // d.pdf gives /a/b/../c/d.pdf, and the .. takes b away, leaving /a/c/d.pdf. In resolve a later
    // absolute part starts over, so /x and /y give /y. A leading dot does not begin an extension,
    // so .bashrc has none. The expected folders are built from this test's root, with temp alone
    // having no application folder below it.
    const std::vector<PathCase> cases = {
        {"normalize", {{"path", "/a//b/./c/../d/"}}, "/a/b/d"},
        {"normalize", {{"path", ""}}, "."},
        {"normalize", {{"path", "a/../.."}}, ".."},
        {"join", {{"paths", {"/a", "b/", "../c", "d.pdf"}}}, "/a/c/d.pdf"},
        {"join", {{"paths", {"a", "", "b"}}}, "a/b"},
        {"dirname", {{"path", "/a/b/c.pdf"}}, "/a/b"},
        {"dirname", {{"path", "/a/b/"}}, "/a"},
        {"dirname", {{"path", "c.pdf"}}, "."},
        {"dirname", {{"path", "/c.pdf"}}, "/"},
        {"basename", {{"path", "/a/b/c.pdf"}}, "c.pdf"},
        {"basename", {{"path", "/a/b/c.pdf"}, {"ext", ".pdf"}}, "c"},
        {"basename", {{"path", "/a/b/"}}, "b"},
        {"extname", {{"path", "/a/b.tar.gz"}}, ".gz"},
        {"extname", {{"path", "/a/.bashrc"}}, ""},
        {"extname", {{"path", "/a/b"}}, ""},
        {"is_absolute", {{"path", "/a"}}, true},
        {"is_absolute", {{"path", "a/b"}}, false},
        {"resolve", {{"paths", {"/x/y", "../z", "w"}}}, "/x/z/w"},
        {"resolve", {{"paths", {"/x", "/y"}}}, "/y"},
        {"resolve_directory", {{"directory", "appData"}}, (root / "data" / "com.ondrel.app").string()},
        {"resolve_directory",
         {{"directory", "appLog"}, {"path", "ondrel.log"}},
         (root / "data" / "com.ondrel.app" / "logs" / "ondrel.log").string()},
        {"resolve_directory",
         {{"directory", "appCache"}, {"path", "a/./b"}},
         (root / "cache" / "com.ondrel.app" / "a" / "b").string()},
        {"resolve_directory", {{"directory", "temp"}}, (root / "tmp").string()},
    };
    for (const auto& c : cases) {
        const auto answer = s.call(std::string("plugin:path|") + c.command, c.args);
        ASSERT_TRUE(answer["ok"].get<bool>()) << c.command << " " << c.args.dump() << ": " << answer.dump();
        EXPECT_EQ(answer["value"], c.value) << c.command << " " << c.args.dump();
    }
    // What counts is where the path ends up, not whether it holds dots: in a/../../escape the
    // first .. cancels a and the second leaves the folder, while a/./b above is accepted. The
    // resource folder is a known name with its own refusal, unlike nowhere.
    const std::vector<std::pair<Json, std::string>> refused = {
        {{{"directory", "appData"}, {"path", "../escape"}}, "The path must lie within the folder: ../escape"},
        {{{"directory", "appData"}, {"path", "a/../../escape"}}, "The path must lie within the folder: a/../../escape"},
        {{{"directory", "appData"}, {"path", "/etc/passwd"}}, "The path must lie within the folder: /etc/passwd"},
        {{{"directory", "nowhere"}}, "Unknown folder: nowhere"},
        {{{"directory", "resource"}}, "Ondrel keeps its resources inside the program: it has no resource folder"},
    };
    for (const auto& [args, error] : refused) {
        const auto answer = s.call("plugin:path|resolve_directory", args);
        EXPECT_EQ(answer["ok"], false) << args.dump();
        EXPECT_EQ(answer["error"], error) << args.dump();
    }
    EXPECT_EQ(s.finish(), 0);
}

// The calls build on one another: the handle from new opens the menu, get turns an id into the
// handle of an item, and later checks count on the changes made before them. Moving a step changes
// the positions and sizes expected further down.
TEST(MenuService, ItemsAreMadeHeldChangedAndFoundByHandle) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    const auto made = s.call("plugin:menu|new", {{"kind", "Menu"},
                                                 {"options",
                                                  {{"items",
                                                    {{{"text", "Open"}, {"id", "open"}, {"accelerator", "CmdOrCtrl+O"}},
                                                     {{"kind", "Check"}, {"text", "Wrap"}, {"id", "wrap"}},
                                                     {{"item", "Quit"}}}}}}});
    ASSERT_TRUE(made["ok"].get<bool>()) << made.dump();
    // The answer to new is a list whose first element is the menu's handle; the calls below pass
    // it as rid.
    const Json menu = made["value"][0];
    const auto items = s.call("plugin:menu|items", {{"rid", menu}, {"kind", "Menu"}})["value"];
    ASSERT_EQ(items.size(), 3u) << items.dump();
    EXPECT_EQ(items[0]["id"], "open");
    EXPECT_EQ(items[1]["kind"], "Check");
    // The item is looked up by the id given when the menu was made. From here on it is addressed
    // by its own handle, together with its kind.
    const Json wrap = s.call("plugin:menu|get", {{"rid", menu}, {"kind", "Menu"}, {"id", "wrap"}})["value"]["rid"];
    // The item was made without a checked state and starts unchecked, so the true read after
    // set_checked must come from that call.
    EXPECT_EQ(s.call("plugin:menu|is_checked", {{"rid", wrap}, {"kind", "Check"}})["value"], false);
    EXPECT_EQ(s.call("plugin:menu|set_checked", {{"rid", wrap}, {"kind", "Check"}, {"checked", true}})["ok"], true);
    EXPECT_EQ(s.call("plugin:menu|is_checked", {{"rid", wrap}, {"kind", "Check"}})["value"], true);
    EXPECT_EQ(s.call("plugin:menu|set_text", {{"rid", wrap}, {"kind", "Check"}, {"text", "Wrap lines"}})["ok"], true);
    EXPECT_EQ(s.call("plugin:menu|text", {{"rid", wrap}, {"kind", "Check"}})["value"], "Wrap lines");
    // The text names a modifier twice and no key, and the refusal repeats it as given.
    EXPECT_EQ(s.call("plugin:menu|set_accelerator",
                     {{"rid", wrap}, {"kind", "Check"}, {"accelerator", "Ctrl+Ctrl"}})["error"],
              "Invalid accelerator: Ctrl+Ctrl");
    // remove_at answers with the item it took out. Position 0 is open, which leaves wrap and Quit,
    // hence the size of 2 below.
    EXPECT_EQ(s.call("plugin:menu|remove_at", {{"rid", menu}, {"kind", "Menu"}, {"position", 0}})["value"]["id"],
              "open");
    EXPECT_EQ(s.call("plugin:menu|items", {{"rid", menu}, {"kind", "Menu"}})["value"].size(), 2u);
    // Two items are left, so position 9 lies past the end; the call is refused and not turned into
    // an append.
    EXPECT_EQ(s.call("plugin:menu|insert",
                     {{"rid", menu}, {"kind", "Menu"}, {"items", {{"text", "Again"}}}, {"position", 9}})["ok"],
              false);
    EXPECT_EQ(s.call("plugin:menu|new", {{"kind", "Predefined"}, {"options", {{"item", "Services"}}}})["error"],
              "This predefined item is not offered on Linux: Services");
    EXPECT_EQ(s.call("plugin:menu|set_as_help_menu_for_nsapp", {{"rid", menu}})["error"],
              "The Window and Help menus of the application are macOS's; Linux has none");
    // Without windows a bar has nowhere to be shown: the program says so.
    EXPECT_EQ(s.call("plugin:menu|set_as_app_menu", {{"rid", menu}})["error"],
              "The headless program has no windows or screens");
    EXPECT_EQ(s.call("plugin:menu|text", {{"rid", 9999}, {"kind", "MenuItem"}})["error"],
              "The resource id 9999 is invalid.");
    EXPECT_EQ(s.finish(), 0);
}

TEST(ImageAndTray, PixelsAreHeldAndATrayWithoutAHostIsSaid) {
    testing::TempDir root;
    // No session bus: no status-notifier host can answer.
    testing::HeadlessSession s(root.path(), {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_RUNTIME_DIR", ""}});
    // Two pixels of four bytes each, which fits 2 × 1 × 4 = 8. The same bytes offered as 3 × 1
    // would need 12 and are refused below.
    const Json pixels = Json::array({255, 0, 0, 255, 0, 255, 0, 128});
    const auto image = s.call("plugin:image|new", {{"rgba", pixels}, {"width", 2}, {"height", 1}});
    ASSERT_TRUE(image["ok"].get<bool>()) << image.dump();
    EXPECT_EQ(s.call("plugin:image|size", {{"rid", image["value"]}})["value"], (Json{{"width", 2}, {"height", 1}}));
    // The bytes must come back unchanged, the half-transparent second pixel included, so colours
    // may not be scaled by alpha on the way.
    EXPECT_EQ(s.call("plugin:image|rgba", {{"rid", image["value"]}})["value"], pixels);
    EXPECT_EQ(s.call("plugin:image|new", {{"rgba", pixels}, {"width", 3}, {"height", 1}})["error"],
              "The image's bytes are not width × height × 4 (red, green, blue, alpha)");
    EXPECT_EQ(s.call("plugin:image|from_path", {{"path", "relative.png"}})["error"],
              "The path must be absolute: relative.png");
    EXPECT_EQ(s.call("plugin:tray|new", Json::object())["error"],
              "This desktop shows no tray icons: no status-notifier host runs on the session bus");
    EXPECT_EQ(s.call("plugin:app|shell_version", Json::object())["value"],
              s.call("plugin:app|version", Json::object())["value"]);
    // The answer carries the listener's id, which remove_listener needs along with the event's
    // name.
    const auto id = s.call("plugin:app|register_listener", {{"event", "back-button"}, {"handler", 3}});
    ASSERT_TRUE(id["ok"].get<bool>()) << id.dump();
    EXPECT_EQ(s.call("plugin:app|remove_listener", {{"event", "back-button"}, {"id", id["value"]}})["ok"], true);
    // Two different refusals: is_focused fails because this program runs without windows,
    // activity_name because Linux has no such thing, and the texts must keep them apart.
    EXPECT_EQ(s.call("plugin:window|is_focused", Json::object())["error"],
              "The headless program has no windows or screens");
    EXPECT_EQ(s.call("plugin:window|activity_name", Json::object())["error"],
              "A Linux window has no activity: activities are Android's");
    EXPECT_EQ(s.finish(), 0);
}

}  // namespace
}  // namespace ondrel
