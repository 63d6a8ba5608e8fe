// The decision on every call from a page, against the compiled-in permission data.

#include "app/command_authority.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/permissions/resolve_authority.hpp"

namespace ondrel {
namespace {

// Resolved once, on first use, and then shared read-only by the tests, so they all judge the same
// table. No window or session is needed, because a decision takes only a label, an origin and a
// key.
const CommandAuthority& authority() {
    static const CommandAuthority table = resolve_command_authority(embedded_permission_sources());
    return table;
}

// An address of the app's own pages. The cases also try it without a path, and with a user name or
// a longer host, which must be refused.
constexpr const char* kApp = "ondrel://localhost/index.html";
// An exported page as the asset protocol serves it. This origin counts for export windows only;
// the main window gains nothing from it.
constexpr const char* kExportPage = "asset://localhost/home/u/.cache/com.ondrel.app/pdf-exports/a.html";
// A label that fits the pattern "pdf-export-*"; the digits after the prefix carry no meaning for
// the decision.
constexpr const char* kExport = "pdf-export-1765769400123";

// The 27 own commands. Together with the count of 27 own keys checked further down, this fixes the
// set exactly: a command added to the permission data needs a line here and a new count there.
const std::vector<std::string> kHandled = {"write_calendar_event_temp_file",
                                           "save_calendar_event_file",
                                           "open_granted_path",
                                           "reveal_granted_path",
                                           "scan_directory_for_file_bank",
                                           "upload_files_to_storage",
                                           "find_existing_files_by_content",
                                           "grant_file_bank_paths",
                                           "revoke_file_bank_grants",
                                           "revoke_orphaned_file_bank_grants",
                                           "cancel_file_bank_upload",
                                           "ingest_simple_text_file",
                                           "rehydrate_file_from_sidecar",
                                           "invoke_orchestrator",
                                           "fetch_and_write_sidecars",
                                           "apply_sidecar_cache_retention",
                                           "generate_fs_plan",
                                           "execute_fs_plan",
                                           "start_organize_execution",
                                           "validate_pdf_edits",
                                           "start_pdf_edit_execution",
                                           "write_pdf_export_temp_file",
                                           "cleanup_pdf_export_temp_file",
                                           "prepare_pdf_output_path",
                                           "revoke_pdf_output_token",
                                           "save_webview_window_as_pdf",
                                           "invalidate_pdf_output_token"};

// Names that must have no entry in the table. That is stronger than being refused to the main
// window, since an entry for some other window would fail the test too.
const std::vector<std::string> kUnserved = {"check_sidecars_exist",
                                            "copy_verified",
                                            "create_dir_all_verified",
                                            "fetch_and_write_parquet_sidecars",
                                            "list_directory",
                                            "list_workspace_skills",
                                            "list_workspace_subdirectories",
                                            "normalize_client_instructions",
                                            "read_client_frontmatter",
                                            "read_file_bytes",
                                            "remove_dir_verified",
                                            "remove_verified",
                                            "rename_verified",
                                            "shelve_verified",
                                            "trash_dir_verified",
                                            "trash_verified",
                                            "write_file_bytes",
                                            "write_sidecar"};

// One question to the table and its expected answer: window label, page origin, command key.
// Aggregate initialisation takes the values in this order, so swapping two of the texts would
// still compile.
struct Case {
    const char* window;
    const char* origin;
    const char* key;
    bool allowed;
};

// Every Case runs as a test of its own, so one wrong decision does not hide the others.
class Decision : public ::testing::TestWithParam<Case> {};

// The message spells out window, origin and key, because the generated test name holds only an
// index.
TEST_P(Decision, FollowsTheTable) {
    const Case& c = GetParam();
    EXPECT_EQ(authority().allows(c.window, c.origin, c.key), c.allowed)
        << c.window << " at " << c.origin << " calling " << c.key;
}

// Most refusals are near misses of a permitted call, changing one part at a time: the case of a
// letter, a longer label or a longer host. The star in "pdf-export-*" may match nothing, so
// "pdf-export-" passes, and also a space, as in "pdf-export-x y". "pdf-exports" fails because it
// has an s where the pattern needs the second dash, and "xpdf-export-1" because matching begins at
// the first character. A new grant should get both a permitted row and a near miss.
INSTANTIATE_TEST_SUITE_P(
    Windows, Decision,
    ::testing::Values(
        // Own commands: the main window, from the app's own pages, only.
        Case{"main", kApp, "grant_file_bank_paths", true},
        Case{"main", "ondrel://localhost", "validate_pdf_edits", true},
        Case{"main", kApp, "Grant_file_bank_paths", false}, Case{"main2", kApp, "grant_file_bank_paths", false},
        Case{"Main", kApp, "grant_file_bank_paths", false}, Case{"", kApp, "grant_file_bank_paths", false},
        Case{"main", "https://evil.example/", "grant_file_bank_paths", false},
        Case{"main", "ondrel://localhost.evil.example/", "grant_file_bank_paths", false},
        Case{"main", "ondrel://user@localhost/", "grant_file_bank_paths", false},
        Case{"main", "", "grant_file_bank_paths", false}, Case{"main", kExportPage, "grant_file_bank_paths", false},
        Case{kExport, kApp, "prepare_pdf_output_path", false},
        Case{kExport, kExportPage, "save_webview_window_as_pdf", false}, Case{"main", kApp, "no_such_command", false},
        // Denied outright, whoever calls.
        Case{"main", kApp, "plugin:opener|open_path", false},
        Case{"main", kApp, "plugin:opener|reveal_item_in_dir", false},
        Case{kExport, kExportPage, "plugin:opener|open_path", false},
        Case{"other", "https://x.example/", "plugin:opener|reveal_item_in_dir", false},
        Case{"main", kApp, "plugin:opener|open_url", true}, Case{kExport, kExportPage, "plugin:opener|open_url", false},
        // Services of the main window.
        Case{"main", kApp, "plugin:log|log", false}, Case{"main", kApp, "plugin:window|show", false},
        Case{"main", kApp, "plugin:window|set_focus", false}, Case{"main", kApp, "plugin:window|close", false},
        Case{"main", kApp, "plugin:window|destroy", false}, Case{"main", kApp, "plugin:window|hide", false},
        Case{"main", kApp, "plugin:window|set_title", false}, Case{"main", kApp, "plugin:window|set_size", false},
        Case{"main", kApp, "plugin:window|is_visible", true},
        Case{"main", kApp, "plugin:webview|create_webview_window", true},
        Case{"main", kApp, "plugin:webview|webview_close", false}, Case{"main", kApp, "plugin:dialog|message", true},
        Case{"main", kApp, "plugin:dialog|open", true}, Case{"main", kApp, "plugin:dialog|save", true},
        Case{"main", kApp, "plugin:dialog|ask", false}, Case{"main", kApp, "plugin:os|platform", true},
        Case{"main", kApp, "plugin:os|hostname", false}, Case{"main", kApp, "plugin:sentry|envelope", true},
        Case{"main", kApp, "plugin:sentry|breadcrumb", true}, Case{"main", kApp, "plugin:sentry|event", false},
        Case{"main", kApp, "plugin:clipboard-manager|read_text", true},
        Case{"main", kApp, "plugin:clipboard-manager|write_text", true},
        Case{"main", kApp, "plugin:clipboard-manager|read_image", false},
        Case{"main", kApp, "plugin:clipboard-manager|write_image", false},
        Case{"main", kApp, "plugin:clipboard-manager|write_html", false},
        Case{"main", kApp, "plugin:clipboard-manager|clear", false}, Case{"main", kApp, "plugin:store|get", true},
        Case{"main", kApp, "plugin:store|save", true}, Case{"main", kApp, "plugin:updater|download_and_install", true},
        Case{"main", kApp, "plugin:process|restart", true}, Case{"main", kApp, "plugin:event|listen", true},
        Case{"main", kApp, "plugin:event|emit", true}, Case{"main", kApp, "plugin:resources|close", true},
        Case{"main", kApp, "plugin:app|version", true}, Case{"main", kApp, "plugin:app|app_hide", false},
        Case{"main", kApp, "plugin:path|join", true}, Case{"main", "https://evil.example/", "plugin:store|get", false},
        Case{"main", "https://asset.localhost/x", "plugin:event|emit", false},
        // Export windows: the core services, from the app's pages or the asset protocol.
        Case{kExport, kExportPage, "plugin:window|show", true},
        Case{kExport, "http://asset.localhost/home/u/a.html", "plugin:window|show", true},
        Case{kExport, "https://asset.localhost/a.html", "plugin:window|set_focus", true},
        Case{kExport, "asset://localhost", "plugin:event|emit", true}, Case{kExport, kApp, "plugin:event|listen", true},
        Case{kExport, "https://evil.example/a.html", "plugin:window|show", false},
        Case{kExport, "https://asset.localhost.evil.example/", "plugin:window|show", false},
        Case{kExport, kExportPage, "plugin:webview|create_webview_window", false},
        Case{kExport, kExportPage, "plugin:store|get", false}, Case{kExport, kExportPage, "plugin:dialog|open", false},
        Case{kExport, kExportPage, "plugin:updater|check", false},
        Case{kExport, kExportPage, "plugin:process|exit", false},
        Case{kExport, kExportPage, "plugin:window|close", false},
        Case{"pdf-export-", kExportPage, "plugin:window|show", true},
        Case{"pdf-export-x y", kExportPage, "plugin:window|show", true},
        Case{"pdf-exports", kExportPage, "plugin:window|show", false},
        Case{"xpdf-export-1", kExportPage, "plugin:window|show", false}));

// Checks whole lists where the cases above take samples: own commands pass from the main window,
// unserved ones do not, and no own command passes from an export page.
TEST(CommandAuthority, MainWindowReachesEveryHandledCommandAndNoUnservedOne) {
    for (const auto& name : kHandled) EXPECT_TRUE(authority().allows("main", kApp, name)) << name;
    for (const auto& name : kUnserved) {
        EXPECT_FALSE(authority().allows("main", kApp, name)) << name;
        // A refusal alone could come from a window or origin that does not fit; this shows that
        // the key has no entry whatever.
        EXPECT_FALSE(authority().allowed().contains(name)) << name;
    }
    for (const auto& name : kHandled) EXPECT_FALSE(authority().allows(kExport, kExportPage, name)) << name;
}

// The key is inserted unchanged. Pages receive this text as the error of a refused call, so the
// bridge tests expect the same wording.
TEST(CommandAuthority, RefusalTextNamesTheKey) {
    EXPECT_EQ(CommandAuthority::refusal_text("plugin:log|log"), "Command plugin:log|log not allowed by ACL");
}

// Pins the size and form of the resolved table, so that a change in the permission data shows up
// even when no single case covers it. The counts agree with each other: 128 service keys for the
// main window plus 94 for export windows, less the 92 they share, give all 130.
TEST(CommandAuthority, TableHasTheResolvedShape) {
    const auto& allowed = authority().allowed();
    int own = 0, service = 0, main = 0, exported = 0, both = 0;
    for (const auto& [key, entries] : allowed) {
        (key.starts_with("plugin:") ? service : own)++;
        // True if some entry of the key is for the main window alone. An entry listing several
        // window patterns would count for neither group.
        const bool m = std::any_of(entries.begin(), entries.end(), [](const AccessEntry& e) {
            return e.windows.size() == 1 && e.windows[0].text() == "main";
        });
        // text() gives the pattern as written, so the comparison is with the star and not with a
        // real label.
        const bool x = std::any_of(entries.begin(), entries.end(), [](const AccessEntry& e) {
            return e.windows.size() == 1 && e.windows[0].text() == "pdf-export-*";
        });
        // Own commands stay out of these three counts. The flags add as 0 or 1, so a key with
        // several entries for one window still counts once.
        if (key.starts_with("plugin:")) {
            main += m;
            exported += x;
            both += m && x;
        }
        // Entries are bound by window and origin only: none names a webview or carries a scope of
        // its own.
        for (const auto& e : entries) {
            EXPECT_TRUE(e.webviews.empty()) << key;
            EXPECT_FALSE(e.scope.has_value()) << key;
        }
    }
    EXPECT_EQ(own, 27);
    EXPECT_EQ(service, 130);
    EXPECT_EQ(main, 128);
    // With 92 keys shared, 2 are for export windows only, such as plugin:window|show, and 36 for
    // the main window only.
    EXPECT_EQ(exported, 94);
    EXPECT_EQ(both, 92);
    // An own command has a single entry, limited to the app's own pages. The size is asserted
    // first because the next line indexes that entry.
    for (const auto& name : kHandled) {
        ASSERT_EQ(allowed.at(name).size(), 1u) << name;
        EXPECT_TRUE(allowed.at(name)[0].context.is_local());
    }
    const auto& denied = authority().denied();
    // A size of two plus both names below means that nothing else is denied outright. Other
    // refusals come from the lack of a fitting entry.
    ASSERT_EQ(denied.size(), 2u);
    EXPECT_TRUE(denied.contains("plugin:opener|open_path"));
    EXPECT_TRUE(denied.contains("plugin:opener|reveal_item_in_dir"));
    EXPECT_TRUE(authority().command_scopes().empty());
    EXPECT_TRUE(authority().has_app_manifest());
}

// Grants that overlap are not merged: each adds its own entries, and their order is part of what
// is checked.
TEST(CommandAuthority, OverlappingGrantsKeepTheirEntriesMainWindowFirst) {
    // emit: three grants to the main window, two to export windows (seven contexts each).
    const auto& emit = authority().allowed().at("plugin:event|emit");
    // 3 + 2 * 7 = 17 entries. The assertion stops the test here if there are fewer, as the loops
    // below index up to entry 9.
    ASSERT_EQ(emit.size(), 3u + 2u * 7u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(emit[i].windows[0].text(), "main");
    // The six remote patterns of one export grant: three origins, each bare and with a path. With
    // the local context they make the seven.
    const std::vector<std::string> remote = {"asset://localhost",       "asset://localhost/*",
                                             "http://asset.localhost",  "http://asset.localhost/*",
                                             "https://asset.localhost", "https://asset.localhost/*"};
    EXPECT_TRUE(emit[3].context.is_local());
    // Entry 3 is the local context, so the remote ones fill 4 to 9. Entries 10 to 16, from the
    // second grant, are covered by the total only.
    for (std::size_t i = 0; i < remote.size(); ++i) EXPECT_EQ(emit[4 + i].context.remote->text(), remote[i]);
    // Three main-window entries and a single export grant, hence 10 and not 17.
    EXPECT_EQ(authority().allowed().at("plugin:event|listen").size(), 3u + 7u);
    // Seven entries are one export grant and leave no room for the main window, which matches its
    // refusal in the cases above.
    EXPECT_EQ(authority().allowed().at("plugin:window|show").size(), 7u);
    EXPECT_EQ(authority().allowed().at("plugin:dialog|open").size(), 2u);
    EXPECT_EQ(authority().allowed().at("plugin:dialog|message").size(), 1u);
}

// In byte order the shared "plugin:" prefix keeps the service keys in one unbroken run, with own
// commands on both sides: "open_..." sorts before it because o comes before p, and "prepare_..."
// after it because r comes after l.
TEST(CommandAuthority, KeysSortByteWiseOwnCommandsAroundTheServices) {
    std::vector<std::string> keys;
    for (const auto& [key, entries] : authority().allowed()) keys.push_back(key);
    const auto first_service =
        std::find_if(keys.begin(), keys.end(), [](const auto& k) { return k.starts_with("plugin:"); });
    // Searching from the back finds the last service key. base() of a reverse iterator points one
    // element further on, which is the first own command after the run.
    const auto last_service =
        std::find_if(keys.rbegin(), keys.rend(), [](const auto& k) { return k.starts_with("plugin:"); });
    // Must hold before the next lines step back from the iterator and dereference it.
    ASSERT_NE(first_service, keys.end());
    EXPECT_EQ(*(first_service - 1), "open_granted_path");
    EXPECT_EQ(*(last_service.base()), "prepare_pdf_output_path");
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

// allows() is given no address, so its yes to plugin:opener|open_url does not say which addresses
// are meant. That limit is held in this scope, one pattern for each scheme.
TEST(CommandAuthority, OpenerScopeHoldsTheFourUrlSchemes) {
    const ScopeValues* scope = authority().global_scope("opener");
    // global_scope returns a pointer, so a missing scope must end the test before it is read.
    ASSERT_NE(scope, nullptr);
    ASSERT_EQ(scope->allow.size(), 4u);
    EXPECT_EQ(scope->allow[0], (nlohmann::ordered_json{{"url", "mailto:*"}}));
    EXPECT_EQ(scope->allow[1], (nlohmann::ordered_json{{"url", "tel:*"}}));
    EXPECT_EQ(scope->allow[2], (nlohmann::ordered_json{{"url", "http://*"}}));
    EXPECT_EQ(scope->allow[3], (nlohmann::ordered_json{{"url", "https://*"}}));
    EXPECT_TRUE(scope->deny.empty());
    // The opener is the only plugin with a global scope.
    EXPECT_EQ(authority().global_scopes().size(), 1u);
}

// Refusal is the default and needs no deny entry. Both keys pass from this window and origin in
// the full table, so the missing entries alone make the difference.
TEST(CommandAuthority, EmptyTableRefusesEverything) {
    const CommandAuthority none;
    EXPECT_FALSE(none.allows("main", kApp, "grant_file_bank_paths"));
    EXPECT_FALSE(none.allows("main", kApp, "plugin:store|get"));
}

}  // namespace
}  // namespace ondrel
