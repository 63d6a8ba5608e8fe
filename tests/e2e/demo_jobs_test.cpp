// The demo as a person tries it: no scripted answers, the stand-in's demo model drives the page's real
// tools, and the stand-in's processing reads a real client folder (devbackend/tests/fixtures/client-folder,
// 18 ordinary documents under the names they arrived with). From the chat: a question about the files, a
// rename plan under the organisation's naming rules, a PDF split applied to disk, an e-mail and an
// appointment drafted as cards.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/chat_scripts.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/window_test.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The names the demo organisation's conventions give the folder's documents ("_" between segments, "-"
// within them, ISO dates, schedule prefixes before tax forms). The text and CSV files are read by the program
// itself, as plain text with no document kind, and keep their names.
const std::set<std::string> kProposedNames = {
    "1. 2024_W2_Northwind-Traders-Inc_Ana-Reyes.pdf",
    "1. 2024_W2_Contoso-Health-LLC_Luis-Reyes.pdf",
    "B. 2024_1099INT_First-Harbor-Bank_Ana-Reyes.pdf",
    "B. 2024_1099DIV_Bluewater-Investments_Ana-Reyes.pdf",
    "C. 2024_1099NEC_Fabrikam-Design-Studio_Luis-Reyes.pdf",
    "A. 2024_1098_Lakeside-Home-Loans_Ana-Reyes.pdf",
    "X. 2024_1098T_Riverside-Community-College_Sofia-Reyes.pdf",
    "1.1. 2024_1099R_Summit-Retirement-Services_Ana-Reyes.pdf",
    "Pinecrest-Office-Supply_2024-03-14_88231_1250.00.pdf",
    "Alder-&-Finch-Legal_2024-09-30_INV-2024-117_2400.00.pdf",
    "Harbor-Cafe_2024-08-22_42.18.pdf",
    "A. 2024_Hope-Valley-Food-Bank_Ana-Reyes_2024-12-12_500.00.pdf",
    "Cascade-Electric_Electric_Ana-Reyes_2024-11-30.pdf",
    "First-Harbor-Bank_Ana-Reyes_Checking_2024-03-31.pdf",
    "A. 2024_412-Elm-Street_Ana-Reyes_Marion-County-Treasurer.pdf",
};

class DemoJobsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(backend_->control("POST", "model/demo", {{"demo", true}}), nlohmann::json({{"demo", true}}));
    }

    // Asks in the chat and waits until the answer holds `until` (a script expression) and the run is over.
    void ask(const std::string& text, const std::string& until) {
        ASSERT_TRUE(s().wait_for("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')", 60s))
            << body_text();
        ASSERT_EQ(s().execute(kTypeInChat, Json::array({text, true})), Json());
        ASSERT_TRUE(
            s().wait_for("(" + until + ") && !!document.querySelector('.chat-send') && " + kRepliesRendered, 60s))
            << body_text();
    }

    std::string last_answer() {
        return s()
            .execute("return [...document.querySelectorAll('.chat-message-assistant')].at(-1)?.innerText ?? '';")
            .get<std::string>();
    }
};

TEST_F(DemoJobsTest, TheDemoModelDoesTheProductsFourJobsFromTheChat) {
    const fs::path folder = window_->root().path() / "Clients" / "Reyes 2024";
    fs::create_directories(folder.parent_path());
    fs::copy(fs::path(ONDREL_SOURCE_DIR) / "devbackend" / "tests" / "fixtures" / "client-folder", folder,
             fs::copy_options::recursive);
    sign_in_as_demo("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')");
    add_folder_to_chat(folder, 18);
    if (HasFatalFailure()) return;

    // 1. A question about the files: answered with their names and what their text says, no JSON, no paths.
    ask("What documents do I have?", "document.body.innerText.includes('This conversation holds 18 files')");
    if (HasFatalFailure()) return;
    const std::string listed = last_answer();
    EXPECT_NE(
        listed.find(
            "scan0001.pdf: Form W-2, from Northwind Traders Inc, for Ana Reyes, tax year 2024, amount $68,250.00"),
        std::string::npos)
        << listed;
    EXPECT_NE(
        listed.find(
            "inv_88231.pdf: invoice, from Pinecrest Office Supply, dated 2024-03-14, no. 88231, amount $1,250.00"),
        std::string::npos)
        << listed;
    EXPECT_EQ(listed.find(folder.string()), std::string::npos) << listed;
    EXPECT_EQ(listed.find("{\""), std::string::npos) << listed;
    screenshot("e2e-demo-files-answer.png");

    // 2. Organising: a rename plan whose names the page composes from the extracted metadata.
    ask("Please organize these files", "!!document.querySelector('.organize-card')");
    if (HasFatalFailure()) return;
    std::set<std::string> names;
    for (const auto& name : s().execute("return [...document.querySelectorAll('.organize-card "
                                        ".organize-card-name')].map((e) => e.textContent.trim());"))
        names.insert(name.get<std::string>());
    std::set<std::string> expected = kProposedNames;
    for (const char* kept : {"notes.txt", "receipt.txt", "export.csv"}) expected.insert(kept);
    EXPECT_EQ(names, expected) << body_text();
    // Of the 18 documents, the 15 with a document kind get a new name.
    EXPECT_EQ(
        std::count_if(names.begin(), names.end(), [](const std::string& n) { return kProposedNames.count(n) == 1; }),
        15);
    screenshot("e2e-demo-organize-plan.png");
    // Nothing is renamed before the user applies the plan.
    EXPECT_TRUE(fs::exists(folder / "scan0001.pdf"));

    // 3. A PDF edit: the statement split after its first page, applied, and on disk.
    ask("Split statement_march.pdf after page 1",
        "document.querySelector('[data-tool-card=edit_pdf]')?.innerText.includes('Ready for your review.') "
        "|| document.body.innerText.includes('Ready for your review.')");
    if (HasFatalFailure()) return;
    screenshot("e2e-demo-pdf-edit.png");
    ASSERT_EQ(s().execute(R"JS(
        const apply = [...document.querySelectorAll('[data-tool-card=edit_pdf] button')].find((b) => b.textContent.trim() === 'Apply');
        if (!apply || apply.disabled) return 'no enabled Apply';
        apply.click();
        return null;)JS"),
              Json());
    for (int i = 0; i < 120 && !fs::exists(folder / "zz_statement_march.pdf"); ++i) std::this_thread::sleep_for(250ms);
    ASSERT_TRUE(fs::exists(folder / "statement_march page 1.pdf")) << body_text();
    EXPECT_EQ(page_widths(folder / "statement_march page 1.pdf").size(), 1u);
    EXPECT_EQ(page_widths(folder / "statement_march pages 2-3.pdf").size(), 2u);
    EXPECT_EQ(page_widths(folder / "zz_statement_march.pdf").size(), 3u);
    EXPECT_FALSE(fs::exists(folder / "statement_march.pdf"));
    // The outputs are processed like any added file before the chat takes the next request.
    const std::string settled =
        "/^\\D*20 file\\(s\\) ready/.test(document.querySelector('.file-bank-summary')?.innerText ?? '')";
    process_until(settled, 120);
    ASSERT_TRUE(s().wait_for(settled, 30s))
        << s().execute("return document.querySelector('.file-bank-panel')?.innerText;").dump();

    // 4. Drafts: an e-mail and an appointment, as their cards.
    ask("Write an email to ana.reyes@example.com about her missing 1099-B", "!!document.querySelector('.email-card')");
    if (HasFatalFailure()) return;
    const std::string email =
        s().execute("return document.querySelector('.email-card')?.innerText ?? '';").get<std::string>();
    EXPECT_NE(email.find("ana.reyes@example.com"), std::string::npos) << email;
    EXPECT_NE(email.find("Her missing 1099-B"), std::string::npos) << email;
    ask("Schedule a meeting with Ana Reyes tomorrow at 3pm", "!!document.querySelector('.calendar-card')");
    if (HasFatalFailure()) return;
    EXPECT_EQ(s().execute("return document.querySelector('.calendar-summary')?.innerText ?? '';"),
              "Meeting with Ana Reyes");
    EXPECT_EQ(s().execute("return document.querySelectorAll('.chat-message-assistant .md-code-block').length;"), 0);
    ASSERT_EQ(s().execute("document.querySelector('.calendar-card')?.scrollIntoView({block: 'center'}); return null;"),
              Json());
    screenshot("e2e-demo-drafts.png");

    // Every answer came from the demo model; none was left unanswered.
    EXPECT_EQ(backend_->control("GET", "model/unexpected"), nlohmann::json::array());
}

}  // namespace
}  // namespace ondrel::testing
