// The shell services behind the permission check, driven through the real executable.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/shell_services/page_services.hpp"
#include "support/headless_session.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using testing::Json;

// Sends the page's commands to a headless run of the program and compares the JSON answers: "ok"
// with either "value" or "error". A session test works inside its own temporary folder, so stores
// and files do not carry over from one test to the next. Handles returned by one call are fed to
// later ones, so the order of calls within a test matters. These tests close with finish(), which
// yields the program's exit code. The opener's scope rule is also tested directly, without a
// session.
TEST(StoreService, LoadSetSaveGetInTheAppDataFolder) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    const auto rid = s.call("plugin:store|load", {{"path", "user-settings.json"}});
    // The rest of the test needs the handle, so a failed load stops here and prints the whole
    // answer.
    ASSERT_TRUE(rid["ok"].get<bool>()) << rid.dump();
    const Json r = rid["value"];
    EXPECT_TRUE(s.call("plugin:store|set", {{"rid", r}, {"key", "app-locale"}, {"value", "fr"}})["ok"].get<bool>());
    // The answer is a pair of value and found flag. The flag separates a missing key, [null,
    // false], from a key that holds null.
    EXPECT_EQ(s.call("plugin:store|get", {{"rid", r}, {"key", "app-locale"}})["value"], Json::array({"fr", true}));
    EXPECT_EQ(s.call("plugin:store|get", {{"rid", r}, {"key", "nothing"}})["value"], Json::array({nullptr, false}));
    // The path is built outside the program, so the checks below look at the disk and not at the
    // store held in memory.
    const auto file = s.data_home() / "com.ondrel.app" / "user-settings.json";
    EXPECT_FALSE(std::filesystem::exists(file));  // nothing is written before the page saves
    EXPECT_TRUE(s.call("plugin:store|save", {{"rid", r}})["ok"].get<bool>());
    // The extra parentheses keep the braced commas inside one macro argument; without them the
    // preprocessor would split the expression.
    EXPECT_EQ(Json::parse(testing::read_file(file)), (Json{{"app-locale", "fr"}}));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file-type bits that st_mode also carries, leaving the permissions: read
    // and write for the owner, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(s.call("plugin:store|delete", {{"rid", r}, {"key", "app-locale"}})["value"], true);
    // The only key was deleted one line earlier, so the count falls from 1 to 0 without another
    // save.
    EXPECT_EQ(s.call("plugin:store|length", {{"rid", r}})["value"], 0);

    // A store name with folders in it is refused whether it climbs upwards or is absolute, and the
    // error repeats the name exactly as it was given.
    const auto escape = s.call("plugin:store|load", {{"path", "../../escape.json"}});
    EXPECT_FALSE(escape["ok"].get<bool>());
    EXPECT_EQ(escape["error"], "Invalid store name `../../escape.json`: it must be a file name, not a path");
    EXPECT_EQ(s.call("plugin:store|load", {{"path", "/etc/passwd"}})["ok"], false);
    // A handle that names nothing and a handle that is absent are different errors: the first
    // passes argument reading and fails at the lookup, the second fails while the arguments are
    // read.
    EXPECT_EQ(s.call("plugin:store|get", {{"rid", 999}, {"key", "k"}})["error"], "The resource id 999 is invalid.");
    EXPECT_EQ(s.call("plugin:store|get", {{"key", "k"}})["error"],
              "invalid args `rid` for command `plugin:store|get`: command plugin:store|get missing required key rid");
    EXPECT_EQ(s.finish(), 0);
}

TEST(EventService, PageEmitsItsOwnEventsButNotTheNativeOnes) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    // Listening comes before the emit, and the id it returns is what unlisten takes at the end.
    const auto id = s.call("plugin:event|listen", {{"event", "org-settings-updated"}, {"handler", 4}});
    ASSERT_TRUE(id["ok"].get<bool>()) << id.dump();
    EXPECT_TRUE(s.call("plugin:event|emit", {{"event", "org-settings-updated"}})["ok"].get<bool>());
    // The event is waited for separately from the answer to emit, with a limit of ten seconds so
    // that a lost event fails the test instead of hanging it.
    EXPECT_TRUE(s.wait_event("org-settings-updated", std::chrono::seconds(10)).has_value());
    // The payload is an ordinary object, so it is the event's name that causes the refusal: the
    // page may not imitate an event that belongs to the native side.
    EXPECT_EQ(s.call("plugin:event|emit", {{"event", "pdf-edit-completed"}, {"payload", Json::object()}})["error"],
              "Event pdf-edit-completed is sent by the application only");
    EXPECT_EQ(s.call("plugin:event|emit", {{"event", "bad name!"}})["ok"], false);
    EXPECT_TRUE(s.call("plugin:event|unlisten", {{"event", "org-settings-updated"}, {"eventId", id["value"]}})["ok"]
                    .get<bool>());
    EXPECT_EQ(s.finish(), 0);
}

TEST(OpenerService, RefusesAddressesOutsideItsScope) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    EXPECT_EQ(s.call("plugin:opener|open_url", {{"url", "file:///etc/passwd"}})["error"],
              "Not allowed to open url file:///etc/passwd");
    EXPECT_EQ(s.call("plugin:opener|open_url", {{"url", "ftp://example.com/x"}})["error"],
              "Not allowed to open url ftp://example.com/x");
    // This refusal carries the permission check's message, unlike the two above, which come from
    // the opener's own scope.
    EXPECT_EQ(s.call("plugin:opener|open_path", {{"path", "/etc"}})["error"],
              "Command plugin:opener|open_path not allowed by ACL");
    EXPECT_EQ(s.finish(), 0);
}

TEST(OpenerScope, FourSchemesOnly) {
    // The first list allows and the second denies; the deny list is empty here, so only the four
    // allowed patterns decide.
    const ScopeValues scope{
        {Json{{"url", "mailto:*"}}, Json{{"url", "tel:*"}}, Json{{"url", "http://*"}}, Json{{"url", "https://*"}}},
        {}};
    // The upper-case scheme must pass too, so schemes are matched without regard to case.
    for (const char* ok :
         {"https://example.com/a/b?c", "HTTP://example.com/", "mailto:a@example.com", "tel:+15551234567"}) {
        EXPECT_TRUE(url_in_scope(scope, ok)) << ok;
    }
    // Near misses count as outside: one slash instead of two does not fit the https pattern, and
    // an address with a space is refused although its beginning fits.
    for (const char* no : {"file:///etc/passwd", "ftp://x/", "javascript:alert(1)", "https:/x", "", "https://a b",
                           "ondrel://localhost/"}) {
        EXPECT_FALSE(url_in_scope(scope, no)) << no;
    }
    // A deny entry wins over an allow entry. The first address below fits both the https pattern
    // and the denied host and is refused; the second fits only the allow list.
    const ScopeValues denying{scope.allow, {Json{{"url", "https://bad.example/*"}}}};
    EXPECT_FALSE(url_in_scope(denying, "https://bad.example/x"));
    EXPECT_TRUE(url_in_scope(denying, "https://good.example/x"));
}

TEST(DesktopServices, ClipboardDialogsAndOsFacts) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    EXPECT_TRUE(s.call("plugin:clipboard-manager|write_text", {{"text", "Report 2025"}})["ok"].get<bool>());
    EXPECT_EQ(s.call("plugin:clipboard-manager|read_text", Json::object())["value"], "Report 2025");
    EXPECT_EQ(s.call("plugin:clipboard-manager|read_image", Json::object())["error"],
              "Command plugin:clipboard-manager|read_image not allowed by ACL");

    // Dialog answers are queued before the call that opens the dialog, since no user is there to
    // give one. Each queued answer serves the next dialog.
    s.queue_dialog_cancel();
    EXPECT_EQ(s.call("plugin:dialog|message", {{"message", "Delete?"}, {"cancelLabel", "No"}})["value"], false);
    // An empty list is still an answer, not a cancel, so the same question now gives true where
    // the cancel gave false.
    s.queue_dialog({});
    EXPECT_EQ(s.call("plugin:dialog|message", {{"message", "Delete?"}, {"cancelLabel", "No"}})["value"], true);
    s.queue_dialog({"/home/u/a.pdf", "/home/u/b.pdf"});
    EXPECT_EQ(s.call("plugin:dialog|open", {{"options", {{"multiple", true}}}})["value"],
              Json::array({"/home/u/a.pdf", "/home/u/b.pdf"}));
    // A cancelled save gives null and not an empty string, so the page can tell it from a chosen
    // path.
    s.queue_dialog_cancel();
    EXPECT_EQ(s.call("plugin:dialog|save", {{"options", {{"defaultPath", "x.pdf"}}}})["value"], nullptr);

    // These expected values hold for a Linux build; on another platform they would differ.
    EXPECT_EQ(s.call("plugin:os|platform", Json::object())["value"], "linux");
    EXPECT_EQ(s.call("plugin:os|family", Json::object())["value"], "unix");
    EXPECT_EQ(s.call("plugin:os|exe_extension", Json::object())["value"], "");
    EXPECT_EQ(s.call("plugin:os|hostname", Json::object())["error"], "Command plugin:os|hostname not allowed by ACL");
    EXPECT_EQ(s.call("plugin:app|version", Json::object())["value"], "1.1.0");
    EXPECT_EQ(s.finish(), 0);
}

TEST(WebviewService, ExportWindowsOpenAndCloseByTheirHandle) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    // This set is accepted as it stands and is the base for the refused variants below.
    const Json options = {{"label", "pdf-export-1765769400123"},
                          {"url", "asset://localhost/tmp/pdf-exports/a.html"},
                          {"title", ""},
                          {"width", 900},
                          {"height", 1200},
                          {"visible", false}};
    const auto made = s.call("plugin:webview|create_webview_window", {{"options", options}});
    ASSERT_TRUE(made["ok"].get<bool>()) << made.dump();
    const Json rid = made["value"]["rid"];
    EXPECT_EQ(s.call("plugin:webview|create_webview_window", {{"options", options}})["ok"], false);  // label taken

    Json remote = options;
    // The label changes as well because the original is in use by now; with a free label, only the
    // address can be the reason for the refusal.
    remote["label"] = "pdf-export-2";
    remote["url"] = "https://evil.example/";
    EXPECT_EQ(s.call("plugin:webview|create_webview_window", {{"options", remote}})["error"],
              "Export windows show asset-protocol pages only");
    Json other = options;
    // The label is free and the address is still the accepted one, which leaves the missing prefix
    // as the only reason to refuse.
    other["label"] = "main2";
    EXPECT_EQ(s.call("plugin:webview|create_webview_window", {{"options", other}})["error"],
              "Window label must start with pdf-export-");

    // The export window cannot close what the main window holds; the main window can.
    EXPECT_EQ(s.call("plugin:resources|close", {{"rid", rid}}, "pdf-export-1765769400123")["ok"], false);
    EXPECT_TRUE(s.call("plugin:resources|close", {{"rid", rid}})["ok"].get<bool>());
    // A handle is used up by its first close; a second close is an error and not a silent success.
    EXPECT_EQ(s.call("plugin:resources|close", {{"rid", rid}})["ok"], false);
    // Closed: the label is free again.
    EXPECT_TRUE(s.call("plugin:webview|create_webview_window", {{"options", options}})["ok"].get<bool>());
    EXPECT_EQ(s.finish(), 0);
}

TEST(ProcessService, ExitEndsWithTheGivenCode) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    // The exit command still gets its answer before the program ends, and the code 3 then arrives
    // through finish() in place of the usual 0.
    EXPECT_TRUE(s.call("plugin:process|exit", {{"code", 3}})["ok"].get<bool>());
    EXPECT_EQ(s.finish(), 3);
}

TEST(SentryService, AcceptsBreadcrumbsAndRefusesNonEnvelopes) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    EXPECT_TRUE(s.call("plugin:sentry|breadcrumb", {{"breadcrumb", {{"message", "clicked"}}}})["ok"].get<bool>());
    // A breadcrumb has to be an object; a bare number is refused.
    EXPECT_EQ(s.call("plugin:sentry|breadcrumb", {{"breadcrumb", 5}})["ok"], false);
    EXPECT_TRUE(s.call("plugin:sentry|breadcrumb",
                       {{"breadcrumbs", Json::array({{{"message", "a"}}, {{"message", "b"}}})}})["ok"]
                    .get<bool>());
    // One bad entry refuses the whole call, even though the entry before it is well formed.
    EXPECT_EQ(s.call("plugin:sentry|breadcrumb", {{"breadcrumbs", Json::array({{{"message", "a"}}, 5})}})["ok"], false);
    EXPECT_EQ(s.call("plugin:sentry|envelope", {{"envelope", "not an envelope"}})["ok"], false);
    EXPECT_EQ(s.call("plugin:sentry|event", {{"event", Json::object()}})["error"],
              "Command plugin:sentry|event not allowed by ACL");
    EXPECT_EQ(s.finish(), 0);
}

}  // namespace
}  // namespace ondrel
