// The Organize Files review screen in the real window, reached from the chat's plan card by "I'll take it
// from here": its opener (O pressed twice) hands a document to the desktop but refuses a script and a
// desktop entry with the screen's own text; the ✎ button answers the real pointer at its right edge; and
// Dismiss All asks before throwing away an accepted row. Screenshots go to test-artifacts/.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/axe_audit.hpp"
#include "support/chat_scripts.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/recording_default_app.hpp"
#include "support/window_test.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Marks the name of the review row named arguments[0], for the pointer to click it.
constexpr const char* kMarkRow = R"JS(
    const name = [...document.querySelectorAll('[data-testid=organize-row-name]')].find((e) => e.textContent.trim() === arguments[0]);
    if (!name) return 'no row ' + arguments[0];
    document.querySelectorAll('[data-e2e-row]').forEach((e) => e.removeAttribute('data-e2e-row'));
    name.setAttribute('data-e2e-row', '');
    return null;
)JS";

class OrganizeReviewScreenTest : public WindowTest {
protected:
    AppWindowOptions window_options() override {
        // The desktop finds the recorder through the configuration and data folders it searches.
        return {.env = {{"XDG_CONFIG_HOME", (desktop_ / "config").string()},
                        {"XDG_DATA_DIRS", (desktop_ / "share").string() + ":/usr/share"}}};
    }

    std::string conversation_id() {
        return s()
            .execute("return document.querySelector('.chat-view')?.dataset.conversationId ?? '';")
            .get<std::string>();
    }

    std::string p(const std::string& relative) const { return (client_ / relative).string(); }

    std::string toast_titles() {
        return s()
            .execute("return [...document.querySelectorAll('.toast-title')].map((e) => e.textContent).join(' | ');")
            .get<std::string>();
    }

    // Makes a row the current one with a click of the pointer, as a person does.
    void click_row(const std::string& name) {
        ASSERT_EQ(s().execute(kMarkRow, Json::array({name})), Json());
        pointer_click("[data-e2e-row]");
        ASSERT_TRUE(
            s().wait_for("document.activeElement?.querySelector('[data-e2e-row]') !== null && "
                         "document.activeElement?.dataset.testid === 'organize-row'",
                         5s))
            << s().execute("return document.activeElement?.outerHTML.slice(0, 200) ?? null;").dump();
    }

    // Presses O twice on the current row, as the screen's shortcut for opening its file.
    void press_open_twice() { s().press_keys({"o", "o"}); }

    TempDir desktop_;
    // The recorder stands for every program the desktop would start for these files, programs included, so a
    // file the opener wrongly let through would show in its record.
    RecordingDefaultApp recorder_{desktop_ / "share",
                                  desktop_ / "config",
                                  {"application/pdf", "application/x-shellscript", "application/x-desktop"}};
    fs::path client_;
};

TEST_F(OrganizeReviewScreenTest, TheOpenerRefusesProgramsTheEditButtonAnswersAtItsEdgeAndDismissAllAsks) {
    client_ = window_->root().path() / "Clients" / "Lopez 2024";
    fs::create_directories(client_);
    write_pdf(client_ / "acme invoice.pdf", {612});
    sign_in_as_demo("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')");

    // The folder is added to the chat, which grants it, and processed.
    window_->queue_dialog_answer(std::vector<std::string>{client_.string()});
    click_css(".attach-menu button");
    click_text("button, [role=menuitem]", "Add Folder");
    ASSERT_TRUE(s().wait_for("document.body.innerText.includes('Review folder before processing')", 30s))
        << body_text();
    click_text("button", "Process");
    for (int i = 0; i < 60; ++i) {
        if (s().execute("return (document.querySelector('.file-bank-summary')?.innerText ?? '').includes('1 file(s) "
                        "ready');")
                .get<bool>())
            break;
        backend_->control("POST", "pipeline/run", {{"orgId", backend_->org_id()}});
        std::this_thread::sleep_for(500ms);
    }
    ASSERT_TRUE(s().wait_for(
        "(document.querySelector('.file-bank-summary')?.innerText ?? '').includes('1 file(s) ready')", 30s))
        << body_text();

    // A script and a desktop entry a model might propose to file away, beside the document.
    write_file(client_ / "tidy.sh", "#!/bin/sh\necho tidy\n");
    fs::permissions(client_ / "tidy.sh", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    write_file(client_ / "open me.desktop", "[Desktop Entry]\nType=Application\nName=Open me\nExec=/bin/true\n");
    backend_->control(
        "POST", "model/scripts",
        {{"conversationId", conversation_id()},
         {"scripts",
          Json::array(
              {{{"toolCalls",
                 Json::array(
                     {{{"id", "organize-review-1"},
                       {"name", "organize_files"},
                       {"arguments",
                        {{"operations",
                          Json::array({
                              {{"sourcePath", p("acme invoice.pdf")},
                               {"destinationPath", p("Invoices/acme invoice.pdf")}},
                              {{"sourcePath", p("tidy.sh")}, {"destinationPath", p("Tools/tidy.sh")}},
                              {{"sourcePath", p("open me.desktop")}, {"destinationPath", p("Tools/open me.desktop")}},
                          })}}}}})}}})}});
    ASSERT_EQ(s().execute(kTypeInChat, Json::array({"File the Lopez folder", true})), Json());
    ASSERT_TRUE(s().wait_for(
        "!!document.querySelector('.organize-card-review') && !!document.querySelector('.chat-send')", 60s))
        << body_text();

    // "I'll take it from here" opens the plan in the review screen.
    click_text(".organize-card-review button", "I'll take it from here");
    ASSERT_TRUE(
        s().wait_for("location.pathname === '/organize-files' && "
                     "document.querySelectorAll('[data-testid=organize-row]').length === 3",
                     30s))
        << body_text();
    screenshot("e2e-review-screen-from-chat.png");
    // The plans' tab list holds only tabs, and the rows with their buttons are a list, not options.
    EXPECT_EQ(grave_axe_violations(s()), std::vector<std::string>{});

    // O O on the script and on the desktop entry: refused with the screen's own text, nothing started.
    for (const std::string name : {"tidy.sh", "open me.desktop"}) {
        SCOPED_TRACE(name);
        click_row(name);
        press_open_twice();
        ASSERT_TRUE(s().wait_for(
            "[...document.querySelectorAll('.toast-title')].some((e) => e.textContent === "
            "'This file is a program, a script or a desktop entry. Only documents and folders are opened from here.')",
            15s))
            << "notices: " << toast_titles()
            << "; focus: " << s().execute("return document.activeElement?.outerHTML.slice(0, 300) ?? null;").dump()
            << "; started: " << recorder_.opened(1, 0).size();
        ASSERT_EQ(s().execute("document.querySelectorAll('.toast-close').forEach((b) => b.click()); return null;"),
                  Json());
    }
    EXPECT_EQ(recorder_.opened(1, 1000), std::vector<std::string>{}) << "a program was handed to the desktop";
    click_row("tidy.sh");
    press_open_twice();
    ASSERT_TRUE(s().wait_for("document.querySelectorAll('.toast').length === 1", 15s)) << toast_titles();
    screenshot("e2e-review-screen-opener-refused.png");

    // The document opens with the desktop's program.
    click_row("acme invoice.pdf");
    press_open_twice();
    const auto opened = recorder_.opened(1);
    ASSERT_EQ(opened.size(), 1u) << toast_titles();
    EXPECT_EQ(fs::path(opened[0]), client_ / "acme invoice.pdf");

    // The ✎ of a row answers the pointer at its right edge, beside the list's own edge.
    const Json pencil = s().execute(R"JS(
        const row = [...document.querySelectorAll('[data-testid=organize-row]')]
            .find((r) => r.querySelector('[data-testid=organize-row-name]')?.textContent.trim() === 'acme invoice.pdf');
        const button = row?.querySelector('button[aria-label="Edit destination"]');
        if (!button) return null;
        const r = button.getBoundingClientRect();
        const list = document.querySelector('.review-list').getBoundingClientRect();
        return {x: Math.floor(r.right) - 2, y: Math.round(r.top + r.height / 2), listRight: list.right, top: document.elementFromPoint(Math.floor(r.right) - 2, Math.round(r.top + r.height / 2)) === button};
    )JS");
    ASSERT_TRUE(pencil.is_object()) << body_text();
    EXPECT_EQ(pencil["top"], true) << "the right edge of ✎ is not the button's own: " << pencil.dump();
    pointer_click_at(pencil["x"].get<int>(), pencil["y"].get<int>());
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[data-testid=organize-inline-destination]')", 5s))
        << "the right edge of ✎ did not answer the pointer";
    screenshot("e2e-review-screen-inline-edit.png");
    s().press_keys({"\uE00C"});  // Escape leaves the name as it was
    ASSERT_TRUE(s().wait_for("!document.querySelector('[data-testid=organize-inline-destination]')", 5s));

    // An accepted row is the user's work: Dismiss All asks first, and Stay keeps it.
    ASSERT_EQ(s().execute(R"JS(
        const row = [...document.querySelectorAll('[data-testid=organize-row]')]
            .find((r) => r.querySelector('[data-testid=organize-row-name]')?.textContent.trim() === 'acme invoice.pdf');
        const accept = [...(row?.querySelectorAll('button') ?? [])].find((b) => b.textContent === 'Accept');
        if (!accept) return 'no Accept';
        accept.click();
        return null;
    )JS"),
              Json());
    ASSERT_TRUE(s().wait_for("document.querySelectorAll('.review-row-accepted').length === 1", 5s)) << body_text();
    click_text("button", "Dismiss All");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[role=alertdialog]')", 10s)) << body_text();
    // Its own question: the user is not leaving anything.
    EXPECT_EQ(s().execute("return document.querySelector('[role=alertdialog] h2')?.textContent;"),
              "Dismiss every operation?");
    screenshot("e2e-review-screen-dismiss-all-asks.png");
    click_text("[role=alertdialog] button", "Keep reviewing");
    ASSERT_TRUE(s().wait_for("!document.querySelector('[role=alertdialog]')", 10s));
    EXPECT_EQ(s().execute("return document.querySelectorAll('.review-row-accepted').length;"), 1);
    EXPECT_EQ(s().execute("return location.pathname;"), "/organize-files");

    // Discard: every row dismissed, the plan finishes and the chat's card says so.
    click_text("button", "Dismiss All");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[role=alertdialog]')", 10s)) << body_text();
    click_text("[role=alertdialog] button", "Dismiss All");
    ASSERT_TRUE(s().wait_for(
        "location.pathname === '/' && !!document.querySelector('.organize-card[data-phase=reviewed]')", 30s))
        << body_text();
    EXPECT_NE(body_text().find("0 operations accepted, 3 dismissed"), std::string::npos) << body_text();
    screenshot("e2e-review-screen-dismissed-card.png");
    // Nothing on disk moved.
    EXPECT_TRUE(fs::exists(client_ / "acme invoice.pdf"));
    EXPECT_TRUE(fs::exists(client_ / "tidy.sh"));
    EXPECT_FALSE(fs::exists(client_ / "Tools"));
}

// A K-1 whose form the stand-in could not read is proposed as "?..pdf": a complete name typed with ✎ makes
// it acceptable. A file without metadata is proposed under its own name: it shows as already in place, Apply
// does not count it and, alone, says there is nothing to apply.
TEST_F(OrganizeReviewScreenTest, ATypedNameCountsAndARenameToTheSameNameIsAlreadyInPlace) {
    client_ = window_->root().path() / "Clients" / "Harbor 2024";
    fs::create_directories(client_);
    write_pdf(client_ / "K-1 partnership.pdf", {612});
    write_pdf(client_ / "notes.pdf", {600});
    sign_in_as_demo("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')");
    window_->queue_dialog_answer(std::vector<std::string>{client_.string()});
    click_css(".attach-menu button");
    click_text("button, [role=menuitem]", "Add Folder");
    ASSERT_TRUE(s().wait_for("document.body.innerText.includes('Review folder before processing')", 30s))
        << body_text();
    click_text("button", "Process");
    process_until("(document.querySelector('.file-bank-summary')?.innerText ?? '').includes('2 file(s) ready')");
    ASSERT_TRUE(s().wait_for(
        "(document.querySelector('.file-bank-summary')?.innerText ?? '').includes('2 file(s) ready')", 30s))
        << body_text();
    backend_->control(
        "POST", "model/scripts",
        {{"conversationId", conversation_id()},
         {"scripts",
          Json::array({{{"toolCalls",
                         Json::array({{{"id", "organize-typed-1"},
                                       {"name", "organize_files"},
                                       {"arguments",
                                        {{"operations",
                                          Json::array({
                                              {{"operationType", "rename"}, {"sourcePath", p("K-1 partnership.pdf")}},
                                              {{"operationType", "rename"}, {"sourcePath", p("notes.pdf")}},
                                          })}}}}})}}})}});
    ASSERT_EQ(s().execute(kTypeInChat, Json::array({"Rename the Harbor files", true})), Json());
    ASSERT_TRUE(s().wait_for(
        "!!document.querySelector('.organize-card-review') && !!document.querySelector('.chat-send')", 60s))
        << body_text();
    click_text(".organize-card-review button", "I'll take it from here");
    ASSERT_TRUE(
        s().wait_for("location.pathname === '/organize-files' && "
                     "document.querySelectorAll('[data-testid=organize-row]').length === 2",
                     30s))
        << body_text();

    constexpr const char* kRows = R"JS(
        return [...document.querySelectorAll('[data-testid=organize-row]')].map((row) => [
            row.querySelector('[data-testid=organize-row-name]')?.textContent.trim(),
            row.querySelector('[data-testid=organize-row-in-place]') ? 'in place' : '',
            [...row.querySelectorAll('button')].find((b) => b.textContent === 'Accept')?.disabled ?? null,
        ]);
    )JS";
    // Once the organisation's naming settings are in, the K-1 without its form and year is proposed as
    // "?..pdf", which cannot be accepted as it is.
    ASSERT_TRUE(
        s().wait_for("[...document.querySelectorAll('[data-testid=organize-row-name]')].some((e) => "
                     "e.textContent.trim() === '?..pdf')",
                     10s))
        << body_text();
    EXPECT_EQ(s().execute(kRows),
              Json::array({Json::array({"?..pdf", "", true}), Json::array({"notes.pdf", "in place", false})}))
        << body_text();
    screenshot("e2e-review-screen-typed-name-before.png");

    // The row already in place, accepted alone with the K-1 dismissed: Apply has nothing to do and says so.
    constexpr const char* kRowButton = R"JS(
        const row = [...document.querySelectorAll('[data-testid=organize-row]')]
            .find((r) => r.querySelector('[data-testid=organize-row-name]')?.textContent.trim() === arguments[0]);
        const button = [...(row?.querySelectorAll('button') ?? [])].find((b) => b.textContent === arguments[1]);
        if (!button) return 'no ' + arguments[1] + ' on ' + arguments[0] + ': ' + (row?.innerText ?? 'no row among ' + [...document.querySelectorAll('[data-testid=organize-row]')].map((r) => r.innerText).join(' / '));
        button.click();
        return null;
    )JS";
    ASSERT_EQ(s().execute(kRowButton, Json::array({"notes.pdf", "Accept"})), Json());
    ASSERT_EQ(s().execute(kRowButton, Json::array({"?..pdf", "Dismiss"})), Json());
    ASSERT_TRUE(s().wait_for("document.querySelector('[data-testid=organize-apply]').textContent === 'Apply'", 5s))
        << body_text();
    click_css("[data-testid=organize-apply]");
    ASSERT_TRUE(s().wait_for(
        "document.body.innerText.includes('Nothing to apply: every accepted file already has this name and place.')",
        10s))
        << body_text();
    screenshot("e2e-review-screen-nothing-to-apply.png");

    // The K-1 back to pending, a complete name typed: it can be accepted, and Apply counts it alone.
    ASSERT_EQ(s().execute(kRowButton, Json::array({"?..pdf", "Undo"})), Json());
    ASSERT_EQ(s().execute(kRowButton, Json::array({"?..pdf", "\u270E"})), Json());
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[data-testid=organize-inline-destination]')", 5s));
    ASSERT_EQ(s().execute(R"JS(
        const input = document.querySelector('[data-testid=organize-inline-destination]');
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, 'K-1 Harbor Partners 2024');
        input.dispatchEvent(new Event('input', {bubbles: true}));
        input.focus();
        return null;
    )JS"),
              Json());
    s().press_keys({"\uE007"});  // Enter saves
    ASSERT_TRUE(s().wait_for("!document.querySelector('[data-testid=organize-inline-destination]')", 5s));
    EXPECT_EQ(s().execute(kRows), Json::array({Json::array({"K-1 Harbor Partners 2024.pdf", "", false}),
                                               Json::array({"notes.pdf", "in place", nullptr})}))
        << body_text();
    ASSERT_EQ(s().execute(kRowButton, Json::array({"K-1 Harbor Partners 2024.pdf", "Accept"})), Json());
    ASSERT_TRUE(s().wait_for("document.querySelector('[data-testid=organize-apply]').textContent === 'Apply (1)'", 5s))
        << body_text();
    screenshot("e2e-review-screen-typed-name-accepted.png");
    // The earlier notice may still stand over the button (notices are another change's): a direct click.
    ASSERT_EQ(s().execute("document.querySelector('[data-testid=organize-apply]').click(); return null;"), Json());
    for (int i = 0; i < 100 && !fs::exists(client_ / "K-1 Harbor Partners 2024.pdf"); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(fs::exists(client_ / "K-1 Harbor Partners 2024.pdf"));
    EXPECT_FALSE(fs::exists(client_ / "K-1 partnership.pdf"));
    EXPECT_TRUE(fs::exists(client_ / "notes.pdf"));
}

}  // namespace
}  // namespace ondrel::testing
