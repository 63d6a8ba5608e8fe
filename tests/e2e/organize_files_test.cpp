// Organize Files in the real window against the stand-in backend: a rename plan created in the view from
// a folder of PDFs that the stand-in's pipeline processed into invoices with their metadata, one name
// edited in the plan review screen's metadata editor, the plan applied by the native executor. The folder
// on disk, the trash and the backend's source paths must match the plan. Screenshots go to test-artifacts/.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "support/pdf_fixtures.hpp"
#include "support/window_test.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Types into a React-controlled input found by selector, the way a keyboard would.
constexpr const char* kTypeInto = R"JS(
    const [selector, text] = arguments;
    const input = document.querySelector(selector);
    if (!input) return 'no input ' + selector;
    input.focus();
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setValue.call(input, text);
    input.dispatchEvent(new Event('input', {bubbles: true}));
    return null;
)JS";

constexpr const char* kRowNames =
    "return [...document.querySelectorAll('[data-testid=organize-row-name]')].map((e) => e.textContent.trim()).sort();";

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

std::string listing(const std::set<std::string>& names) {
    std::string out;
    for (const auto& name : names) out += name + "\n";
    return out;
}

class OrganizeFilesTest : public WindowTest {};

TEST_F(OrganizeFilesTest, ARenamePlanFromAProcessedFolderIsEditedAppliedAndMatchesTheDisk) {
    // The stand-in's extraction finds these invoice fields in the documents of these names.
    backend_->control("POST", "pipeline/extractions",
                      {{"byFilename",
                        {{"invoice-acme.pdf",
                          {{"vendor_name", "Acme Corp"},
                           {"invoice_date", "2024-03-05"},
                           {"invoice_number", "INV-001"},
                           {"total_amount", 1234.5}}},
                         {"invoice-beta.pdf",
                          {{"vendor_name", "Beta LLC"},
                           {"invoice_date", "2024-04-01"},
                           {"invoice_number", "B-77"},
                           {"total_amount", 99}}},
                         {"zz_invoice-old.pdf", {{"vendor_name", "Old Vendor"}, {"invoice_date", "2023-01-01"}}}}}});
    const fs::path folder = window_->root().path() / "Clients" / "Mendez 2024";
    fs::create_directories(folder);
    // Three documents with three contents: equal bytes would make one a duplicate of the other, sharing one
    // backend record, and so one extraction, named after whichever of the two finished hashing first.
    write_pdf(folder / "invoice-acme.pdf", {612});
    write_pdf(folder / "invoice-beta.pdf", {612, 612});
    write_pdf(folder / "zz_invoice-old.pdf", {595});
    const fs::path trash = window_->root().path() / "data" / "Trash" / "files";

    sign_in_as_demo();
    click_css("a[href='/organize-files']");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[data-testid=organize-create-plan]')", 30s)) << body_text();
    EXPECT_NE(body_text().find("No file organization plans yet."), std::string::npos) << body_text();
    screenshot("e2e-organize-empty.png");

    // The create-plan dialog: the folder goes through its review, is uploaded and processed.
    click_css("[data-testid=organize-create-plan]");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[data-testid=organize-select-folder]:not([disabled])')", 30s))
        << body_text();
    window_->queue_dialog_answer(std::vector<std::string>{folder.string()});
    click_css("[data-testid=organize-select-folder]");
    ASSERT_TRUE(s().wait_for("document.body.innerText.includes('3 included files')", 30s)) << body_text();
    // The folder review here is the create-plan dialog's own: it adds files to a plan, not to a chat.
    EXPECT_EQ(s().execute("return document.querySelector('[role=dialog] h2')?.textContent;"),
              "Review folder before creating the plan");
    screenshot("e2e-organize-folder-review.png");
    click_text("button", "Add files");
    for (int i = 0; i < 60; ++i) {
        if (s().execute("return !!document.querySelector('[data-testid=organize-create-confirm]:not([disabled])');")
                .get<bool>())
            break;
        backend_->control("POST", "pipeline/run", {{"orgId", backend_->org_id()}});
        std::this_thread::sleep_for(500ms);
    }
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[data-testid=organize-create-confirm]:not([disabled])')", 30s))
        << body_text();
    // The shelved original takes no part unless asked for.
    EXPECT_EQ(s().execute("return document.querySelector('[data-testid=organize-selected-count]')?.textContent;"),
              "2 files selected");
    EXPECT_NE(body_text().find("1 shelved files excluded"), std::string::npos) << body_text();
    screenshot("e2e-organize-create-plan.png");
    click_css("[data-testid=organize-create-confirm]");

    // The plan opens in its tab with one composed rename per invoice.
    ASSERT_TRUE(s().wait_for("document.querySelectorAll('[data-testid=organize-row]').length === 2", 30s))
        << body_text();
    EXPECT_EQ(s().execute(kRowNames),
              Json::array({"Acme-Corp_2024-03-05_INV-001_1234.50.pdf", "Beta-LLC_2024-04-01_B-77_99.00.pdf"}));
    EXPECT_EQ(s().execute("return document.querySelector('[role=tab][aria-selected=true]')?.innerText.trim();"),
              "Plan 1 (2 files)");
    // Why Apply is disabled: the description of the wrapper its tooltip hangs on.
    EXPECT_EQ(s().execute(R"JS(
        const anchor = document.querySelector('[data-testid=organize-apply]')?.closest('.reason-tooltip-anchor');
        const id = anchor?.getAttribute('aria-describedby');
        return id ? document.getElementById(id)?.textContent : null;)JS"),
              "Review all operations before applying (2 pending)");
    screenshot("e2e-organize-review.png");

    // One name edited in the metadata editor of the detail panel.
    ASSERT_EQ(s().execute(R"JS(
        const row = [...document.querySelectorAll('[data-testid=organize-row]')]
            .find((r) => r.innerText.includes('Acme-Corp'));
        if (!row) return 'no Acme row';
        row.click();
        return null;)JS"),
              Json());
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[data-testid=organize-detail-edit]')", 10s)) << body_text();
    click_css("[data-testid=organize-detail-edit]");
    ASSERT_TRUE(s().wait_for("!!document.querySelector(\".rename-segment[data-field=vendor_name] input\")", 10s))
        << body_text();
    ASSERT_EQ(s().execute(kTypeInto, Json::array({".rename-segment[data-field=vendor_name] input", "Acme Holdings"})),
              Json());
    ASSERT_TRUE(
        s().wait_for("document.querySelector('[data-testid=rename-preview]')?.textContent === "
                     "'Acme-Holdings_2024-03-05_INV-001_1234.50.pdf'",
                     10s))
        << s().execute("return document.querySelector('[data-testid=rename-preview]')?.textContent;").dump();
    screenshot("e2e-organize-metadata-editor.png");

    // Leaving with the edit unsaved asks first: the focus starts on Stay and stays inside; Escape stays.
    click_css("a[href='/']");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[role=alertdialog]')", 10s)) << body_text();
    EXPECT_EQ(s().execute("return document.querySelector('[role=alertdialog] h2')?.textContent;"),
              "Discard unsaved changes?");
    ASSERT_TRUE(s().wait_for("document.activeElement?.textContent === 'Stay'", 10s))
        << s().execute("return document.activeElement?.outerHTML ?? null;").dump();
    screenshot("e2e-organize-discard-confirm.png");
    const std::string tab = "\uE004", escape = "\uE00C";
    s().press_keys({tab});
    EXPECT_TRUE(s().wait_for("document.activeElement?.textContent === 'Discard'", 5s));
    s().press_keys({tab});
    EXPECT_TRUE(s().wait_for("document.activeElement?.textContent === 'Stay'", 5s));
    s().press_keys({escape});
    ASSERT_TRUE(s().wait_for("!document.querySelector('[role=alertdialog]')", 10s)) << body_text();
    EXPECT_EQ(s().execute("return location.pathname;"), "/organize-files");
    EXPECT_EQ(s().execute("return document.querySelector('[data-testid=rename-preview]')?.textContent;"),
              "Acme-Holdings_2024-03-05_INV-001_1234.50.pdf");

    click_css("[data-testid=organize-editor-save]");
    ASSERT_TRUE(
        s().wait_for("[...document.querySelectorAll('[data-testid=organize-row-name]')].some((e) => "
                     "e.textContent.trim() === 'Acme-Holdings_2024-03-05_INV-001_1234.50.pdf')",
                     10s))
        << body_text();
    EXPECT_NE(body_text().find("Edited"), std::string::npos);

    // Accept both, apply; the native run renames, the plan finishes and the view goes home.
    click_text("button", "Accept All");
    ASSERT_TRUE(
        s().wait_for("document.querySelector('[data-testid=organize-apply]')?.textContent === 'Apply (2)' && "
                     "!document.querySelector('[data-testid=organize-apply]').disabled",
                     10s))
        << body_text();
    screenshot("e2e-organize-accepted.png");
    const long before_apply = backend_->last_request_seq();
    click_css("[data-testid=organize-apply]");
    ASSERT_TRUE(s().wait_for("document.body.innerText.includes('2 file operations applied successfully.')", 60s))
        << body_text();
    ASSERT_TRUE(s().wait_for("location.pathname === '/'", 30s)) << s().execute("return location.pathname;").dump();
    // Where the view lands, the notice still says what the run did.
    EXPECT_EQ(
        s().execute(
            "return [...document.querySelectorAll('.toast')].find((t) => t.innerText.includes('applied successfully'))"
            "?.querySelector('.toast-text')?.textContent ?? null;"),
        "Renamed: 2");
    screenshot("e2e-organize-files-applied.png");

    const std::set<std::string> expected{"Acme-Holdings_2024-03-05_INV-001_1234.50.pdf",
                                         "Beta-LLC_2024-04-01_B-77_99.00.pdf", "zz_invoice-old.pdf"};
    EXPECT_EQ(names_in(folder), expected) << listing(names_in(folder));
    EXPECT_EQ(page_widths(folder / "Beta-LLC_2024-04-01_B-77_99.00.pdf"), (std::vector<int>{612, 612}));
    // Renames send nothing to the trash.
    EXPECT_TRUE(!fs::exists(trash) || fs::is_empty(trash)) << listing(names_in(trash));

    // The backend's rows follow the files to their new names.
    std::set<std::string> source_paths;
    for (int i = 0; i < 50 && source_paths.size() < 2; ++i) {
        source_paths.clear();
        for (const auto& request : backend_->requests("/rest/v1/files", before_apply)) {
            if (request["method"] != "PATCH") continue;
            const std::string url = request["url"];
            const auto at = url.find("id=eq.");
            if (at == std::string::npos) continue;
            const Json row = backend_->file_row(url.substr(at + 6, 36));
            if (row.is_object() && row["source_path"].is_string())
                source_paths.insert(row["source_path"].get<std::string>());
        }
        if (source_paths.size() < 2) std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(source_paths, (std::set<std::string>{(folder / "Acme-Holdings_2024-03-05_INV-001_1234.50.pdf").string(),
                                                   (folder / "Beta-LLC_2024-04-01_B-77_99.00.pdf").string()}));
}

}  // namespace
}  // namespace ondrel::testing
