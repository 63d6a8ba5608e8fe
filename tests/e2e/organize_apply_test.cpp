// Organising a client folder from the chat in the real window against the stand-in backend: the scripted
// assistant proposes new folders, moves, renames composed from each document's metadata and a deletion;
// the user accepts all, confirms the deletion by typing "delete" and applies. The folder on disk, the trash,
// the file bank's paths and the backend's source paths then match the plan. A second plan whose second step
// cannot be carried out is rolled back, and the folder is as it was, file by file.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "support/chat_scripts.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/window_test.hpp"
#include "support/x_windows.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The full paths the file bank shows in its details.
constexpr const char* kBankPaths =
    "return [...document.querySelectorAll('.file-bank-details .file-path-link')].map((e) => "
    "e.getAttribute('title')).sort();";

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every file below `root`, by its relative path, with its bytes.
std::map<std::string, std::string> tree_of(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto relative = fs::relative(entry.path(), root).generic_string();
        tree[relative + (entry.is_directory() ? "/" : "")] = entry.is_regular_file() ? read_all(entry.path()) : "";
    }
    return tree;
}

// A qpdf PDF that states its metadata on lines after its end, as the stand-in's extraction reads them.
void write_pdf_with_fields(const fs::path& path, int width, const std::string& fields) {
    write_pdf(path, {width});
    std::ofstream(path, std::ios::binary | std::ios::app) << "\n" << fields;
}

Json tool_script(const std::string& call_id, const Json& operations) {
    return {
        {"toolCalls",
         Json::array({{{"id", call_id}, {"name", "organize_files"}, {"arguments", {{"operations", operations}}}}})}};
}

class OrganizeApplyTest : public WindowTest {
protected:
    fs::path client_;

    std::string conversation_id() {
        return s()
            .execute("return document.querySelector('.chat-view')?.dataset.conversationId ?? '';")
            .get<std::string>();
    }

    std::string p(const std::string& relative) const { return (client_ / relative).string(); }

    // Adds the client folder to the chat (with its subfolders when asked), processes it and waits until all
    // five files are ready.
    void add_client_folder(bool include_subfolders = false) {
        window_->queue_dialog_answer(std::vector<std::string>{client_.string()});
        click_css(".attach-menu button");
        click_text("button, [role=menuitem]", "Add Folder");
        ASSERT_TRUE(s().wait_for("document.body.innerText.includes('Review folder before processing')", 30s))
            << body_text();
        if (include_subfolders) {
            constexpr const char* kSubfolders =
                "[...document.querySelectorAll('[role=dialog] label')].find((l) => "
                "l.innerText.includes('Include subfolders'))?.querySelector('input')";
            ASSERT_EQ(s().execute(std::string("const box = ") + kSubfolders +
                                  "; if (!box) return 'no checkbox'; box.click(); return null;"),
                      Json());
            ASSERT_TRUE(s().wait_for(std::string("(() => { const box = ") + kSubfolders +
                                         "; return !!box && box.checked && !box.disabled; })()",
                                     30s))
                << body_text();
        }
        click_text("button", "Process");
        ASSERT_TRUE(s().wait_for("!!document.querySelector('.file-bank-summary')", 30s)) << body_text();
        for (int i = 0; i < 60; ++i) {
            if (s().execute("return (document.querySelector('.file-bank-summary')?.innerText ?? '').includes('5 "
                            "file(s) ready');")
                    .get<bool>())
                break;
            backend_->control("POST", "pipeline/run", {{"orgId", backend_->org_id()}});
            std::this_thread::sleep_for(500ms);
        }
        ASSERT_TRUE(s().wait_for(
            "(document.querySelector('.file-bank-summary')?.innerText ?? '').includes('5 file(s) ready')", 30s))
            << s().execute("return document.querySelector('.file-bank-panel')?.innerText;").dump();
    }

    // Sends a message whose answer is the scripted proposal, and waits for its plan card. A ready proposal
    // pauses the run for review, so the model is asked nothing more.
    void propose(const std::string& call_id, const Json& operations, const std::string& message) {
        backend_->control(
            "POST", "model/scripts",
            {{"conversationId", conversation_id()}, {"scripts", Json::array({tool_script(call_id, operations)})}});
        ASSERT_EQ(s().execute(kTypeInChat, Json::array({message, true})), Json());
        ASSERT_TRUE(s().wait_for(
            "!!document.querySelector('.organize-card-review') && !!document.querySelector('.chat-send')", 60s))
            << body_text();
    }

    // Accepts every row and applies, typing the confirmation word when the plan deletes something.
    void accept_all_and_apply(int rows, bool deletes) {
        click_text(".organize-card-review button", "Accept All");
        const std::string apply = "Apply (" + std::to_string(rows) + ")";
        click_text(".organize-card-review button", apply);
        if (!deletes) return;
        ASSERT_TRUE(s().wait_for("!!document.querySelector('.destructive-confirm')", 10s)) << body_text();
        EXPECT_EQ(s().execute("return document.querySelector('.destructive-confirm button[type=submit]').disabled;"),
                  true);
        fill_inputs({{"destructive-confirm-input", "delet"}});
        EXPECT_EQ(s().execute("return document.querySelector('.destructive-confirm button[type=submit]').disabled;"),
                  true);
        fill_inputs({{"destructive-confirm-input", " Delete "}});
        ASSERT_TRUE(s().wait_for("!document.querySelector('.destructive-confirm button[type=submit]').disabled", 5s));
        screenshot("e2e-organize-confirm-delete.png");
        click_css(".destructive-confirm button[type=submit]");
    }

    // Makes tab `index` the active one and waits until its conversation's chat takes input (the box stays
    // disabled while the conversation is restored, and a message typed then is never sent).
    void switch_to_tab(int index) {
        const std::string script =
            "const tab = document.querySelectorAll('[role=tab]')[arguments[0]]; if (!tab) return 'no tab'; "
            "tab.click(); return null;";
        ASSERT_EQ(s().execute(script, Json::array({index})), Json());
        ASSERT_TRUE(s().wait_for("document.querySelectorAll('[role=tab]')[" + std::to_string(index) +
                                     "].getAttribute('aria-selected') === 'true' && "
                                     "!!document.querySelector('.chat-view .chat-textarea:not([disabled])')",
                                 10s))
            << body_text();
    }

    // The full paths the active chat's file bank shows, with its completed group open.
    Json shown_bank_paths(int completed) {
        click_text(".file-bank-panel button", "Show details");
        click_text(".file-bank-details summary", "Completed (" + std::to_string(completed) + ")");
        return s().execute(kBankPaths);
    }

    // The backend rows whose source path the page rewrote after request `after`.
    std::set<std::string> patched_file_ids(long after) {
        std::set<std::string> ids;
        for (const auto& r : backend_->requests("/rest/v1/files", after)) {
            if (r["method"] != "PATCH" || r.value("bodyText", "").find("source_path") == std::string::npos) continue;
            const std::string url = r["url"];
            const auto at = url.find("id=eq.");
            if (at != std::string::npos) ids.insert(url.substr(at + 6, 36));
        }
        return ids;
    }
};

TEST_F(OrganizeApplyTest, AProposalIsReviewedAppliedAndAFailedPlanIsRolledBack) {
    client_ = window_->root().path() / "Clients" / "Smith 2024";
    fs::create_directories(client_);
    write_pdf(client_ / "W-2 Acme.pdf", {612});
    write_pdf(client_ / "1099-INT First Bank.pdf", {612, 612});
    write_pdf(client_ / "duplicate scan.pdf", {500});
    write_pdf_with_fields(
        client_ / "acme invoice.pdf", 600,
        "vendor_name: Acme Corp\ninvoice_date: 2024-03-05\ninvoice_number: INV-001\ntotal_amount: 1234.5\n");
    write_pdf_with_fields(client_ / "beta invoice.pdf", 601,
                          "vendor_name: Beta LLC\ninvoice_date: 2024-04-01\ninvoice_number: B-77\ntotal_amount: 99\n");
    const std::string acme_bytes = read_all(client_ / "acme invoice.pdf");
    const std::string duplicate_bytes = read_all(client_ / "duplicate scan.pdf");

    sign_in_as_demo("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')");
    add_client_folder();

    // Proposal: a new folder, two moves into it, two renames the page composes from metadata, one deletion.
    propose("organize-call-1",
            Json::array({
                {{"operationType", "createDirectory"}, {"destinationPath", p("2024 Forms")}},
                {{"sourcePath", p("W-2 Acme.pdf")}, {"destinationPath", p("2024 Forms/W-2 Acme.pdf")}},
                {{"sourcePath", p("1099-INT First Bank.pdf")},
                 {"destinationPath", p("2024 Forms/1099-INT First Bank.pdf")}},
                {{"operationType", "rename"}, {"sourcePath", p("acme invoice.pdf")}},
                {{"operationType", "rename"}, {"sourcePath", p("beta invoice.pdf")}},
                {{"operationType", "deleteFile"}, {"sourcePath", p("duplicate scan.pdf")}},
            }),
            "Organise the Smith folder");
    EXPECT_NE(body_text().find("6 operations proposed"), std::string::npos) << body_text();
    // By folder, the moved and renamed files sit at the top of the client folder beside the new folder.
    EXPECT_EQ(s().execute("return [...document.querySelectorAll('.organize-tree-top > li')].map((li) => "
                          "li.querySelector('.organize-card-group-toggle, .organize-card-name').textContent.trim());"),
              Json::array({"▪ 2024 Forms", "1099-INT First Bank.pdf", "Acme-Corp_2024-03-05_INV-001_1234.50.pdf",
                           "Beta-LLC_2024-04-01_B-77_99.00.pdf", "duplicate scan.pdf", "W-2 Acme.pdf"}));
    screenshot("e2e-organize-plan-card.png");
    // The composed names are on the card before anything is applied, in the demo organisation's conventions
    // ("_" between the segments, "-" within them).
    EXPECT_NE(body_text().find("Acme-Corp_2024-03-05_INV-001_1234.50.pdf"), std::string::npos) << body_text();

    const long before_apply = backend_->last_request_seq();
    accept_all_and_apply(6, true);
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.organize-card[data-phase=completed]')", 60s)) << body_text();
    EXPECT_NE(body_text().find("Changes applied successfully"), std::string::npos) << body_text();
    EXPECT_NE(body_text().find("6 operations accepted, 0 dismissed"), std::string::npos) << body_text();
    // What the run did, from its own result.
    EXPECT_EQ(s().execute("return document.querySelector('.organize-card[data-phase=completed] "
                          ".organize-card-applied')?.textContent;"),
              "Renamed: 2 · Moved: 2 · Moved to the trash: 1 · Folders created: 1");
    screenshot("e2e-organize-applied.png");

    // The folder on disk is the plan.
    std::set<std::string> top;
    for (const auto& e : fs::directory_iterator(client_)) top.insert(e.path().filename().string());
    EXPECT_EQ(top, (std::set<std::string>{"2024 Forms", "Acme-Corp_2024-03-05_INV-001_1234.50.pdf",
                                          "Beta-LLC_2024-04-01_B-77_99.00.pdf"}));
    std::set<std::string> forms;
    for (const auto& e : fs::directory_iterator(client_ / "2024 Forms")) forms.insert(e.path().filename().string());
    EXPECT_EQ(forms, (std::set<std::string>{"W-2 Acme.pdf", "1099-INT First Bank.pdf"}));
    EXPECT_EQ(read_all(client_ / "Acme-Corp_2024-03-05_INV-001_1234.50.pdf"), acme_bytes);
    // The deleted scan is in the trash, whole.
    const fs::path trashed = window_->root().path() / "data" / "Trash" / "files" / "duplicate scan.pdf";
    ASSERT_TRUE(fs::exists(trashed)) << "not in the trash";
    EXPECT_EQ(read_all(trashed), duplicate_bytes);

    // The file bank shows the new paths.
    click_text(".file-bank-panel button", "Show details");
    click_text(".file-bank-details summary", "Completed (5)");
    const Json bank_paths = s().execute(kBankPaths);
    EXPECT_EQ(bank_paths, Json::array({p("2024 Forms/1099-INT First Bank.pdf"), p("2024 Forms/W-2 Acme.pdf"),
                                       p("Acme-Corp_2024-03-05_INV-001_1234.50.pdf"),
                                       p("Beta-LLC_2024-04-01_B-77_99.00.pdf"), p("duplicate scan.pdf")}))
        << bank_paths.dump();
    screenshot("e2e-organize-file-bank-after.png");

    // The backend's source paths follow, one row per moved or renamed file.
    std::set<std::string> source_paths;
    for (int i = 0; i < 20; ++i) {
        source_paths.clear();
        for (const auto& id : patched_file_ids(before_apply)) {
            const Json row = backend_->file_row(id);
            source_paths.insert(
                row.is_object() && row["source_path"].is_string() ? row["source_path"].get<std::string>() : "");
        }
        if (source_paths.size() == 4) break;
        std::this_thread::sleep_for(250ms);
    }
    EXPECT_EQ(source_paths,
              (std::set<std::string>{p("2024 Forms/1099-INT First Bank.pdf"), p("2024 Forms/W-2 Acme.pdf"),
                                     p("Acme-Corp_2024-03-05_INV-001_1234.50.pdf"),
                                     p("Beta-LLC_2024-04-01_B-77_99.00.pdf")}));

    // A second plan whose second move cannot be carried out (its folder is a file) is rolled back whole.
    write_pdf(client_ / "blocker.pdf", {300});
    const auto before = tree_of(client_);
    const long seq = backend_->last_request_seq();
    propose("organize-call-2",
            Json::array({
                {{"sourcePath", p("Acme-Corp_2024-03-05_INV-001_1234.50.pdf")},
                 {"destinationPath", p("2024 Forms/Acme-Corp_2024-03-05_INV-001_1234.50.pdf")}},
                {{"sourcePath", p("Beta-LLC_2024-04-01_B-77_99.00.pdf")},
                 {"destinationPath", p("blocker.pdf/Beta-LLC_2024-04-01_B-77_99.00.pdf")}},
            }),
            "Move both invoices");
    accept_all_and_apply(2, false);
    ASSERT_TRUE(s().wait_for(
        "!!document.querySelector('.organize-card[data-phase=rolledBack], .organize-card[data-phase=failed]')", 60s))
        << body_text();
    screenshot("e2e-organize-rolled-back.png");
    EXPECT_EQ(s().execute("return [...document.querySelectorAll('.organize-card')].at(-1).dataset.phase;"),
              "rolledBack")
        << body_text();
    EXPECT_NE(body_text().find("Operations rolled back after a failure"), std::string::npos) << body_text();
    EXPECT_EQ(s().execute("return "
                          "[...document.querySelectorAll('.organize-card')].at(-1).querySelector('.organize-card-"
                          "applied')?.textContent;"),
              "Failed: 1 · Not applied: 1");
    // The card names the file whose step failed, and why.
    const Json failed_line = s().execute(
        "return [...document.querySelectorAll('.organize-card')].at(-1).querySelector('.organize-card-outcome-"
        "failed')?.textContent ?? null;");
    ASSERT_TRUE(failed_line.is_string()) << body_text();
    EXPECT_TRUE(failed_line.get<std::string>().starts_with("Beta-LLC_2024-04-01_B-77_99.00.pdf failed: "))
        << failed_line.dump();
    EXPECT_GT(failed_line.get<std::string>().size(), std::string("Beta-LLC_2024-04-01_B-77_99.00.pdf failed: ").size());
    EXPECT_EQ(tree_of(client_), before);
    // Nothing moved, so neither the bank nor the backend was told of a move.
    EXPECT_EQ(s().execute(kBankPaths), bank_paths);
    EXPECT_EQ(patched_file_ids(seq), std::set<std::string>{});
}

// A rename onto a name files cannot use is marked on its row before Apply, left out by the run, and named
// with its reason afterwards; the card does not read as a whole success, and a rename onto the file's own
// name shows as already in place, is not counted by Apply (alone, Apply says it has nothing to do) and
// changes nothing.
TEST_F(OrganizeApplyTest, ARenameApplyLeavesOutIsMarkedBeforeAndNamedAfter) {
    client_ = window_->root().path() / "Clients" / "Harbor 2025";
    fs::create_directories(client_);
    int width = 600;
    for (const char* name : {"harbor.pdf", "mill.pdf", "lease.pdf", "w9.pdf", "notes.pdf"}) {
        write_pdf(client_ / name, {width++});
    }
    sign_in_as_demo("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')");
    add_client_folder();

    propose("organize-left-out",
            Json::array({
                {{"operationType", "rename"},
                 {"sourcePath", p("harbor.pdf")},
                 {"destinationPath", p("Customer: Harbor Bakery LLC.pdf")}},
                {{"operationType", "rename"},
                 {"sourcePath", p("mill.pdf")},
                 {"destinationPath", p("Millstone Flour Co 2025-03-14.pdf")}},
                {{"operationType", "rename"}, {"sourcePath", p("lease.pdf")}, {"destinationPath", p("lease.pdf")}},
            }),
            "Rename the Harbor files");
    const Json marks = s().execute(
        "return [...document.querySelectorAll('.organize-card-review .organize-card-row')].map((row) => "
        "[row.querySelector('.organize-card-name').textContent, row.querySelector('[role=note]')?.textContent ?? "
        "'', row.querySelector('.organize-card-badge-in-place')?.textContent ?? '']);");
    EXPECT_EQ(marks, Json::array({Json::array({"Customer: Harbor Bakery LLC.pdf",
                                               "⚠ One or more accepted renames contain characters that cannot be "
                                               "used in filenames. Edit those destination names before applying.",
                                               ""}),
                                  Json::array({"lease.pdf", "", "Already in place"}),
                                  Json::array({"Millstone Flour Co 2025-03-14.pdf", "", ""})}))
        << marks.dump();
    screenshot("e2e-organize-left-out-marked.png");

    // Only the row already in place accepted: Apply has nothing to run and says so.
    ASSERT_EQ(s().execute("const row = [...document.querySelectorAll('.organize-card-review .organize-card-row')]"
                          ".find((r) => r.querySelector('.organize-card-name').textContent === 'lease.pdf'); "
                          "const b = [...row.querySelectorAll('button')].find((b) => b.textContent === 'Accept'); "
                          "if (!b) return 'no Accept'; b.click(); return null;"),
              Json());
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.organize-card-review .organize-card-nothing')", 5s))
        << body_text();
    EXPECT_EQ(s().execute("const apply = document.querySelector('.organize-card-review button.primary'); "
                          "return [apply.textContent, apply.disabled, "
                          "document.getElementById(apply.getAttribute('aria-describedby'))?.textContent];"),
              Json::array({"Apply", true, "Nothing to apply: every accepted file already has this name and place."}));
    screenshot("e2e-organize-in-place-only.png");

    // Apply counts what it will run: not the row it leaves out, nor the one already in place.
    accept_all_and_apply(1, false);
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.organize-card[data-phase=completed]')", 60s)) << body_text();
    EXPECT_EQ(s().execute("return document.querySelector('.organize-card[data-phase=completed] "
                          ".organize-card-status')?.textContent;"),
              "Applied, except 1 left out");
    EXPECT_EQ(s().execute("return document.querySelector('.organize-card[data-phase=completed]').className.includes("
                          "'organize-card-success');"),
              false);
    EXPECT_EQ(s().execute("return [...document.querySelectorAll('.organize-card[data-phase=completed] "
                          ".organize-card-outcome')].map((li) => li.textContent);"),
              Json::array({"harbor.pdf was left out: its new name Customer: Harbor Bakery LLC.pdf holds characters "
                           "that files cannot use."}));
    screenshot("e2e-organize-left-out-named.png");

    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(client_)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"harbor.pdf", "Millstone Flour Co 2025-03-14.pdf", "lease.pdf", "w9.pdf",
                                            "notes.pdf"}));
}

// Rows accepted in a card and not applied are held only by the card: signing out and closing the window ask
// first, as they do for a plan in Organize Files, and Stay keeps the card as it was.
TEST_F(OrganizeApplyTest, RowsAcceptedOnlyInACardAreAskedAboutBeforeLeaving) {
    client_ = window_->root().path() / "Clients" / "Reyes 2025";
    fs::create_directories(client_);
    int width = 500;
    for (const char* name : {"w2.pdf", "k1.pdf", "receipt.pdf", "notes.pdf", "lease.pdf"}) {
        write_pdf(client_ / name, {width++});
    }
    sign_in_as_demo("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')");
    add_client_folder();
    propose(
        "organize-held",
        Json::array({
            {{"operationType", "rename"}, {"sourcePath", p("notes.pdf")}, {"destinationPath", p("Reyes notes.pdf")}},
            {{"operationType", "rename"}, {"sourcePath", p("lease.pdf")}, {"destinationPath", p("Reyes lease.pdf")}},
        }),
        "Rename the Reyes files");
    s().execute(
        "[...document.querySelectorAll('.organize-card-review .organize-card-row')][0]"
        ".querySelector('.organize-card-row-actions button').click(); return null;");
    ASSERT_TRUE(
        s().wait_for("document.querySelector('.organize-card-review .organize-card-row-accepted') !== null", 5s))
        << body_text();

    click_css(".sidebar .account-trigger");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[role=menuitem].menu-item-warning')", 10s));
    click_css("[role=menuitem].menu-item-warning");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[role=alertdialog]')", 10s)) << body_text();
    const auto question = [&] {
        return s().execute("return document.querySelector('[role=alertdialog]')?.innerText ?? '';").get<std::string>();
    };
    EXPECT_NE(question().find("Signing out discards what is not saved: 1 plan(s) with accepted changes not applied."),
              std::string::npos)
        << question();
    screenshot("e2e-unsaved-card-sign-out.png");
    click_text("[role=alertdialog] button", "Stay");
    ASSERT_TRUE(s().wait_for("!document.querySelector('[role=alertdialog]')", 10s));

    XDisplay x(window_->display_name());
    ASSERT_TRUE(x.request_close("Ondrel"));
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[role=alertdialog]')", 10s)) << body_text();
    EXPECT_NE(question().find("Closing the window discards what is not saved: 1 plan(s) with accepted changes not "
                              "applied."),
              std::string::npos)
        << question();
    click_text("[role=alertdialog] button", "Stay");
    ASSERT_TRUE(s().wait_for("!document.querySelector('[role=alertdialog]')", 10s));
    EXPECT_TRUE(x.has_window("Ondrel"));
    screenshot("e2e-unsaved-card-stay.png");
    EXPECT_EQ(s().execute("return document.querySelector('.organize-card-review button.primary')?.textContent;"),
              "Apply (1)")
        << s().execute("return document.querySelector('.organize-card-review')?.outerHTML;").dump();
}

// Rows set on a card stay set while the user looks at another chat tab: coming back shows the same rows
// accepted and dismissed, and meanwhile signing out still asks about the accepted one.
TEST_F(OrganizeApplyTest, RowsSetOnACardAreTheSameAfterASwitchToAnotherTabAndBack) {
    client_ = window_->root().path() / "Clients" / "Lane 2025";
    fs::create_directories(client_);
    int width = 500;
    for (const char* name : {"w2.pdf", "k1.pdf", "receipt.pdf", "notes.pdf", "lease.pdf"}) {
        write_pdf(client_ / name, {width++});
    }
    sign_in_as_demo("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')");
    add_client_folder();
    propose("organize-switch",
            Json::array({
                {{"operationType", "rename"}, {"sourcePath", p("notes.pdf")}, {"destinationPath", p("Lane notes.pdf")}},
                {{"operationType", "rename"}, {"sourcePath", p("lease.pdf")}, {"destinationPath", p("Lane lease.pdf")}},
                {{"operationType", "rename"}, {"sourcePath", p("w2.pdf")}, {"destinationPath", p("Lane W-2.pdf")}},
            }),
            "Rename the Lane files");
    constexpr const char* kRows =
        "return [...document.querySelectorAll('.organize-card-review .organize-card-row')].map((r) => "
        "r.querySelector('.organize-card-name').textContent + ' ' + r.className.replace('organize-card-row "
        "organize-card-row-', ''));";
    constexpr const char* kClickRow =
        "const row = [...document.querySelectorAll('.organize-card-review .organize-card-row')][arguments[0]]; "
        "const b = row && [...row.querySelectorAll('.organize-card-row-actions button')].find((b) => "
        "b.textContent.trim() === arguments[1]); if (!b) return 'no button'; b.click(); return null;";
    ASSERT_EQ(s().execute(kClickRow, Json::array({0, "Accept"})), Json());
    ASSERT_EQ(s().execute(kClickRow, Json::array({1, "Dismiss"})), Json());
    constexpr const char* kCounts = "return document.querySelector('.organize-card-counts')?.textContent;";
    ASSERT_EQ(s().execute(kCounts), "1 accepted · 1 dismissed · 1 pending");
    const Json set = s().execute(kRows);

    s().click(s().find_css(".tab-bar-new"));
    ASSERT_TRUE(s().wait_for(
        "document.querySelectorAll('[role=tab]').length === 2 && !document.querySelector('.organize-card-review') && "
        "!!document.querySelector('.chat-view .chat-textarea:not([disabled])')",
        30s))
        << body_text();
    // The accepted row is still not applied while its tab is in the back: signing out asks about it.
    click_css(".sidebar .account-trigger");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[role=menuitem].menu-item-warning')", 10s));
    click_css("[role=menuitem].menu-item-warning");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[role=alertdialog]')", 10s)) << body_text();
    EXPECT_NE(s().execute("return document.querySelector('[role=alertdialog]').innerText;")
                  .get<std::string>()
                  .find("1 plan(s) with accepted changes not applied."),
              std::string::npos)
        << body_text();
    click_text("[role=alertdialog] button", "Stay");
    ASSERT_TRUE(s().wait_for("!document.querySelector('[role=alertdialog]')", 10s));

    switch_to_tab(0);
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.organize-card-review .organize-card-row')", 10s))
        << body_text();
    EXPECT_EQ(s().execute(kRows), set);
    EXPECT_EQ(s().execute("return document.querySelector('.organize-card-review button.primary')?.textContent;"),
              "Apply (1)");
    EXPECT_EQ(s().execute(kCounts), "1 accepted · 1 dismissed · 1 pending");
    screenshot("e2e-organize-card-after-tab-switch.png");
}

// With the keyboard: Escape on the folder review gives the focus back to the control that opened it (the
// attach menu's button), not to the top of the page, and Enter on a card's Accept All, which then disables
// itself, moves it on to Apply.
TEST_F(OrganizeApplyTest, TheFocusReturnsAfterTheFolderReviewAndMovesOnAfterAcceptAll) {
    client_ = window_->root().path() / "Clients" / "Ames 2025";
    fs::create_directories(client_);
    int width = 500;
    for (const char* name : {"notes.pdf", "lease.pdf", "memo.pdf", "letter.pdf", "plan.pdf"}) {
        write_pdf(client_ / name, {width++});
    }
    sign_in_as_demo("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')");
    constexpr const char* kFocused =
        "return (() => { const e = document.activeElement; if (!e || e === document.body) return 'the page'; "
        "return e.matches('.attach-menu button') ? 'the attach menu' : e.tagName + ' ' + e.textContent.trim(); "
        "})();";

    window_->queue_dialog_answer(std::vector<std::string>{client_.string()});
    click_css(".attach-menu button");
    click_text("button, [role=menuitem]", "Add Folder");
    ASSERT_TRUE(s().wait_for("document.body.innerText.includes('Review folder before processing')", 30s))
        << body_text();
    s().press_keys({"\uE00C"});
    ASSERT_TRUE(s().wait_for("!document.querySelector('[role=dialog]')", 10s)) << body_text();
    ASSERT_TRUE(s().wait_for("document.activeElement?.matches('.chat-view .attach-menu button') === true", 5s))
        << s().execute(kFocused).dump();
    screenshot("e2e-focus-after-folder-review.png");

    add_client_folder();
    propose("organize-focus",
            Json::array({
                {{"operationType", "rename"}, {"sourcePath", p("notes.pdf")}, {"destinationPath", p("Ames notes.pdf")}},
                {{"operationType", "rename"}, {"sourcePath", p("lease.pdf")}, {"destinationPath", p("Ames lease.pdf")}},
            }),
            "Rename the Ames files");
    ASSERT_EQ(s().execute("const b = [...document.querySelectorAll('.organize-card-review button')].find((b) => "
                          "b.textContent.trim() === 'Accept All'); if (!b) return 'no Accept All'; b.focus(); "
                          "return null;"),
              Json());
    s().press_keys({"\uE007"});
    ASSERT_TRUE(s().wait_for("document.activeElement?.textContent.trim() === 'Apply (2)'", 5s))
        << s().execute(kFocused).dump();
    EXPECT_EQ(s().execute("return [...document.querySelectorAll('.organize-card-review button')].find((b) => "
                          "b.textContent.trim() === 'Accept All').disabled;"),
              true);
    screenshot("e2e-focus-after-accept-all.png");
}

// A conversation in another tab holds the same client folder: after the run applied in the first tab, its
// file bank shows the new paths when its tab is opened again, and the backend's source paths follow.
TEST_F(OrganizeApplyTest, MovedPathsReachTheFileBankOfAConversationInAnotherTab) {
    client_ = window_->root().path() / "Clients" / "Ortiz 2024";
    fs::create_directories(client_ / "Inbox");
    write_pdf(client_ / "Inbox" / "W-2 Acme.pdf", {612});
    write_pdf(client_ / "Inbox" / "1099-INT First Bank.pdf", {612, 612});
    write_pdf(client_ / "Inbox" / "1099-DIV Broker.pdf", {600});
    write_pdf(client_ / "notes.pdf", {500});
    write_pdf(client_ / "receipt.pdf", {400});

    sign_in_as_demo("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')");
    add_client_folder(true);
    const std::string first = conversation_id();

    // The second tab's conversation takes the same folder.
    s().click(s().find_css(".tab-bar-new"));
    ASSERT_TRUE(s().wait_for(
        "document.querySelectorAll('[role=tab]').length === 2 && !document.querySelector('.file-bank-panel')", 10s))
        << body_text();
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')", 30s))
        << body_text();
    add_client_folder(true);
    const std::string second = conversation_id();
    ASSERT_NE(first, second);
    const Json before = shown_bank_paths(5);
    EXPECT_EQ(before, Json::array({p("Inbox/1099-DIV Broker.pdf"), p("Inbox/1099-INT First Bank.pdf"),
                                   p("Inbox/W-2 Acme.pdf"), p("notes.pdf"), p("receipt.pdf")}))
        << before.dump();

    // Back in the first tab: the plan moves the Inbox's forms into nested folders, across folders.
    switch_to_tab(0);
    ASSERT_EQ(conversation_id(), first);
    propose("organize-tabs-1",
            Json::array({
                {{"operationType", "createDirectory"}, {"destinationPath", p("2024/Forms/Wages")}},
                {{"sourcePath", p("Inbox/W-2 Acme.pdf")}, {"destinationPath", p("2024/Forms/Wages/W-2 Acme.pdf")}},
                {{"sourcePath", p("Inbox/1099-INT First Bank.pdf")},
                 {"destinationPath", p("2024/Forms/1099-INT First Bank.pdf")}},
                {{"sourcePath", p("notes.pdf")}, {"destinationPath", p("2024/notes.pdf")}},
            }),
            "File the Ortiz forms by year");
    // The card's tree: the Inbox folder opens to its two files; the new folder carries its own operation.
    EXPECT_EQ(s().execute("return [...document.querySelectorAll('.organize-tree-top > li')].map((li) => "
                          "li.querySelector('.organize-card-group-toggle, .organize-card-name').textContent.trim());"),
              Json::array({"▸ 2024", "▸ Inbox", "notes.pdf"}));
    click_text(".organize-card-review .organize-card-group-toggle", "▸ Inbox");
    click_text(".organize-card-review .organize-card-group-toggle", "▸ 2024");
    click_text(".organize-card-review .organize-card-group-toggle", "▸ Forms");
    EXPECT_EQ(
        s().execute("return [...document.querySelectorAll('.organize-tree-folder')].map((f) => "
                    "f.getAttribute('aria-label') + ' ' + f.querySelector('.organize-card-counter').textContent);"),
        Json::array({"2024 0/1", "Forms 0/1", "Wages 0/1", "Inbox 0/2"}));
    screenshot("e2e-organize-card-folder-tree.png");

    const long before_apply = backend_->last_request_seq();
    accept_all_and_apply(4, false);
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.organize-card[data-phase=completed]')", 60s)) << body_text();
    EXPECT_TRUE(fs::exists(client_ / "2024" / "Forms" / "Wages" / "W-2 Acme.pdf"));
    const Json moved = Json::array({p("2024/Forms/1099-INT First Bank.pdf"), p("2024/Forms/Wages/W-2 Acme.pdf"),
                                    p("2024/notes.pdf"), p("Inbox/1099-DIV Broker.pdf"), p("receipt.pdf")});
    EXPECT_EQ(shown_bank_paths(5), moved);

    // The other conversation's bank shows the new paths as soon as its tab is open again.
    switch_to_tab(1);
    ASSERT_EQ(conversation_id(), second);
    EXPECT_EQ(shown_bank_paths(5), moved);
    screenshot("e2e-organize-other-tab-bank.png");

    // And the backend's rows name the new paths.
    std::set<std::string> source_paths;
    for (int i = 0; i < 20; ++i) {
        source_paths.clear();
        for (const auto& id : patched_file_ids(before_apply)) {
            const Json row = backend_->file_row(id);
            source_paths.insert(
                row.is_object() && row["source_path"].is_string() ? row["source_path"].get<std::string>() : "");
        }
        if (source_paths.size() == 3) break;
        std::this_thread::sleep_for(250ms);
    }
    EXPECT_EQ(source_paths, (std::set<std::string>{p("2024/Forms/1099-INT First Bank.pdf"),
                                                   p("2024/Forms/Wages/W-2 Acme.pdf"), p("2024/notes.pdf")}));
}

}  // namespace
}  // namespace ondrel::testing
