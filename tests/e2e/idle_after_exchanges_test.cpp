// Page exchanges of ordinary use, each followed by an idle spell long enough for the JavaScript engine of
// the program's own process to collect and to release its VM (the engine drops a context that has been
// unused for ten seconds): the window must be alive and answering after every spell. The exchanges: a chat
// answer with a tool call and a sizeable reply (the stand-in's demo model), a note saved as PDF, a rename
// plan created in Organize Files, a burst of bridge calls answered from several threads. The engine's
// garbage collection runs continuously here, so what it frees too early is freed at once, and the window
// thread is suspended for it at any moment.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/chat_scripts.hpp"
#include "support/note_scripts.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/window_test.hpp"
#include "support/x_keyboard.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// More than the engine's ten seconds of idleness before it releases its context, and its collection after.
constexpr auto kIdleSpell = 14s;

// One burst of bridge calls: a stored value of some hundred kilobytes read back by many calls at once
// (answered from the task pool's threads), calls refused at once on the main thread, and calls answered
// with errors. Each reply is checked against what was asked.
constexpr const char* kBridgeBurst = R"JS(
    const done = arguments[arguments.length - 1];
    const [round, calls] = arguments;
    const post = (key, args) =>
        window.webkit.messageHandlers.ondrel.postMessage({key, args: JSON.stringify(args)}).then(JSON.parse);
    (async () => {
        const loaded = await post('plugin:store|load', {path: 'idle-soak.json'});
        if (!loaded.ok) return 'load: ' + JSON.stringify(loaded);
        const rid = loaded.value;
        // Text of several scripts, so the replies carry more than ASCII.
        const blob = ('Round ' + round + ' Käse € 数据 😀 ').repeat(6000);
        const set = await post('plugin:store|set', {rid, key: 'blob', value: blob});
        if (!set.ok) return 'set: ' + JSON.stringify(set);
        const asked = [];
        for (let i = 0; i < calls; i++) {
            if (i % 8 === 3) asked.push(post('no_such_command_' + i, {}).then((r) => !r.ok && r.error.includes('not allowed')));
            else if (i % 8 === 5) asked.push(post('write_calendar_event_temp_file', {icsContent: 'not a calendar ' + i})
                .then((r) => !r.ok && JSON.stringify(r.error).includes('VCALENDAR')));
            else asked.push(post('plugin:store|get', {rid, key: 'blob'}).then((r) => r.ok && r.value[1] && r.value[0] === blob));
        }
        const answers = await Promise.all(asked);
        const wrong = answers.map((ok, i) => ok ? -1 : i).filter((i) => i >= 0);
        return wrong.length === 0 ? 'ok' : 'wrong answers: ' + wrong.join(',');
    })().then(done, (e) => done('failed: ' + String(e)));
)JS";

// The question the demo model answers with a search of the conversation's files and a line per file.
constexpr const char* kFilesQuestion = "What documents do I have?";

// How many of the chat's answers list the client folder's files, each with what its metadata says.
constexpr const char* kFileListAnswers = R"JS(
    return [...document.querySelectorAll('.chat-message-assistant')].filter((m) =>
        m.innerText.includes('This conversation holds 18 files') &&
        m.innerText.includes('inv_88231.pdf: invoice, from Pinecrest Office Supply, dated 2024-03-14, no. 88231, amount $1,250.00')).length;
)JS";

class IdleAfterExchangesTest : public WindowTest {
protected:
    AppWindowOptions window_options() override { return {.env = {{"JSC_collectContinuously", "1"}}}; }

    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(backend_->control("POST", "model/demo", {{"demo", true}}), nlohmann::json({{"demo", true}}));
        // The invoices a plan is made for, with the fields the stand-in's extraction finds in them.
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
                               {"total_amount", 99}}}}}});
        fs::create_directories(invoices());
        write_pdf(invoices() / "invoice-acme.pdf", {612});
        write_pdf(invoices() / "invoice-beta.pdf", {612, 612});
        // The chat's files: a client folder of 18 ordinary documents.
        fs::create_directories(client_folder().parent_path());
        fs::copy(fs::path(ONDREL_SOURCE_DIR) / "devbackend" / "tests" / "fixtures" / "client-folder", client_folder(),
                 fs::copy_options::recursive);
        sign_in_as_demo("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')");
        if (HasFatalFailure()) return;
        add_folder_to_chat(client_folder(), 18);
    }

    fs::path app_data() { return window_->root() / "data/com.ondrel.app"; }
    fs::path client_folder() { return window_->root().path() / "Clients" / "Reyes 2024"; }
    fs::path invoices() { return window_->root().path() / "Clients" / "Mendez 2024"; }

    // The program is alive and answers: a script runs in its page and a bridge call comes back, and no
    // fatal end was recorded.
    void expect_alive_and_answering(const std::string& after) {
        SCOPED_TRACE("after " + after);
        ASSERT_EQ(s().execute("return 6 * 7;"), 42);
        const Json reply = s().execute_async(R"JS(
            const done = arguments[arguments.length - 1];
            window.webkit.messageHandlers.ondrel.postMessage({key: 'no_such_command', args: '{}'})
                .then((r) => done(JSON.parse(r)), (e) => done(String(e)));
        )JS");
        ASSERT_TRUE(reply.is_object()) << reply.dump();
        EXPECT_EQ(reply.at("ok"), false);
        std::error_code ec;
        EXPECT_FALSE(fs::exists(app_data() / "crash-reports", ec) && !fs::is_empty(app_data() / "crash-reports", ec));
    }

    void open_page(const std::string& path, const std::string& ready) {
        click_css(".sidebar a[href='" + path + "']");
        ASSERT_TRUE(s().wait_for(ready, 30s)) << body_text();
    }

    // The chat asked about its files: the demo model searches them (a tool call the page answers from
    // disk) and answers with a line for each of the 18.
    void ask_about_files() {
        open_page("/", "!!document.querySelector('.chat-view .chat-textarea:not([disabled])')");
        if (HasFatalFailure()) return;
        const int before = s().execute(kFileListAnswers).get<int>();
        ASSERT_EQ(s().execute(kTypeInChat, Json::array({kFilesQuestion, true})), Json());
        const std::string answered = "!!document.querySelector('.chat-send') && (() => {" +
                                     std::string(kFileListAnswers) + "})() === " + std::to_string(before + 1);
        ASSERT_TRUE(s().wait_for(answered, 60s)) << body_text();
        screenshot("e2e-idle-chat-answer.png");
    }

    void bridge_burst(int round) {
        const Json outcome = s().execute_async(kBridgeBurst, Json::array({round, 96}));
        ASSERT_EQ(outcome, "ok") << outcome.dump();
    }

    // A note saved as PDF from the Markdown editor: the save dialog answered by keys, the export window
    // printed and closed. The note is written when the editor does not show it.
    void save_note_as_pdf(int round, const TempDir& out) {
        open_page("/markdown-editor", "!!document.querySelector('.cm-content')");
        if (HasFatalFailure()) return;
        if (!s().execute("return document.querySelectorAll('.markdown-preview td').length === 4;").get<bool>()) {
            s().execute(kPasteIntoEditor,
                        Json::array({std::string("# Engagement letter\n\nThe letter for the client.\n\n"
                                                 "| Quarter | Amount |\n|---|---|\n| Q1 | 1200 |\n| Q2 | 3400 |\n")}));
            ASSERT_TRUE(s().wait_for("document.querySelectorAll('.markdown-preview td').length === 4", 10s))
                << body_text();
        }
        const fs::path output = out / ("round-" + std::to_string(round) + ".pdf");
        // The save dialog stays open through an idle spell, as a person choosing a folder keeps it: the
        // call that opened it is answered after the engine has released the context it came in.
        auto typed = std::async(std::launch::async, [&] {
            std::this_thread::sleep_for(kIdleSpell);
            return type_into_window(window_->display_name(), "Save as PDF", output.string(), 30s);
        });
        s().execute(kPressSaveAsPdf);
        ASSERT_TRUE(typed.get()) << "no save dialog appeared";
        ASSERT_TRUE(s().wait_for(kSaveAsPdfIdle, 60s)) << body_text();
        ASSERT_TRUE(fs::exists(output)) << body_text();
        EXPECT_TRUE(read_file(output).starts_with("%PDF-"));
    }

    // A rename plan created in Organize Files from the invoices' folder, its two renames shown.
    void open_created_plan() {
        open_page("/organize-files", "!!document.querySelector('[data-testid=organize-create-plan]:not([disabled])')");
        if (HasFatalFailure()) return;
        click_css("[data-testid=organize-create-plan]");
        ASSERT_TRUE(
            s().wait_for("!!document.querySelector('[data-testid=organize-select-folder]:not([disabled])')", 30s))
            << body_text();
        window_->queue_dialog_answer(std::vector<std::string>{invoices().string()});
        click_css("[data-testid=organize-select-folder]");
        ASSERT_TRUE(s().wait_for("document.body.innerText.includes('2 included files')", 30s)) << body_text();
        click_text("button", "Add files");
        const std::string confirmable =
            "!!document.querySelector('[data-testid=organize-create-confirm]:not([disabled])')";
        process_until(confirmable);
        ASSERT_TRUE(s().wait_for(confirmable, 30s)) << body_text();
        click_css("[data-testid=organize-create-confirm]");
        ASSERT_TRUE(s().wait_for("document.querySelectorAll('[data-testid=organize-row]').length === 2", 30s))
            << body_text();
        EXPECT_EQ(s().execute("return [...document.querySelectorAll('[data-testid=organize-row-name]')].map((e) => "
                              "e.textContent.trim()).sort();"),
                  Json::array({"Acme-Corp_2024-03-05_INV-001_1234.50.pdf", "Beta-LLC_2024-04-01_B-77_99.00.pdf"}));
    }

    // The plan created and closed again, so the next round starts from the empty view.
    void create_plan() {
        open_created_plan();
        if (HasFatalFailure()) return;
        screenshot("e2e-idle-plan-created.png");
        click_css(".tab-bar-item.active .tab-bar-close");
        ASSERT_TRUE(s().wait_for("!!document.querySelector('[data-testid=organize-create-plan]')", 10s)) << body_text();
    }

    // One exchange, the idle spell after it, and the check that the program lives.
    template <typename Exchange>
    void exchange_then_idle(const std::string& what, Exchange&& exchange) {
        exchange();
        if (HasFatalFailure()) return;
        std::this_thread::sleep_for(kIdleSpell);
        expect_alive_and_answering(what);
    }

    // One round: every exchange, each followed by an idle spell and the check that the program lives.
    void run_round(int round, const TempDir& out) {
        SCOPED_TRACE("round " + std::to_string(round));
        exchange_then_idle("a chat answer with a tool call", [&] { ask_about_files(); });
        if (HasFatalFailure()) return;
        exchange_then_idle("a note saved as PDF", [&] { save_note_as_pdf(round, out); });
        if (HasFatalFailure()) return;
        exchange_then_idle("a plan created", [&] { create_plan(); });
        if (HasFatalFailure()) return;
        exchange_then_idle("a burst of bridge calls", [&] { bridge_burst(round); });
    }
};

TEST_F(IdleAfterExchangesTest, TheProgramLivesAndAnswersAfterEachIdleSpellThatFollowsAnExchange) {
    TempDir out;
    // Two rounds: eight idle spells, two of them after an export with its dialog held open; the soak runs more.
    for (int round = 1; round <= 2 && !HasFatalFailure(); ++round) run_round(round, out);
    screenshot("e2e-idle-after-exchanges.png");
}

// The jobs that print, edit and rename, while the engine collects all the time and suspends the window
// thread for it at any moment: each finishes on disk and the program lives after it.
TEST_F(IdleAfterExchangesTest, ASavedNoteAPdfEditAndAnAppliedPlanFinishWhileTheEngineCollects) {
    TempDir out;
    save_note_as_pdf(1, out);
    if (HasFatalFailure()) return;
    expect_alive_and_answering("a note saved as PDF");
    if (HasFatalFailure()) return;

    // A rotation proposed by the model in the chat, applied from its card.
    open_page("/", "!!document.querySelector('.chat-view .chat-textarea:not([disabled])')");
    if (HasFatalFailure()) return;
    const std::string conversation =
        s().execute("return document.querySelector('.chat-view')?.dataset.conversationId ?? '';").get<std::string>();
    const fs::path source = client_folder() / "bill.pdf";
    const fs::path upright = client_folder() / "bill-upright.pdf";
    const Json rotate = Json::array({{{"operationType", "rotatePages"},
                                      {"sourcePath", source.string()},
                                      {"pageNumbers", {1}},
                                      {"rotationDegrees", 90},
                                      {"outputPath", upright.string()}}});
    backend_->control(
        "POST", "model/scripts",
        {{"conversationId", conversation},
         {"scripts", Json::array({{{"toolCalls", Json::array({{{"id", "toolu_collecting_1"},
                                                               {"name", "edit_pdf"},
                                                               {"arguments", {{"operations", rotate}}}}})}}})}});
    ASSERT_EQ(s().execute(kTypeInChat, Json::array({"Turn the bill's first page upright.", true})), Json());
    const std::string apply =
        "[...(document.querySelector('[data-tool-card=edit_pdf]')?.querySelectorAll('button') ?? [])]"
        ".find((b) => b.textContent.trim() === 'Apply' && !b.disabled)";
    ASSERT_TRUE(s().wait_for("!!" + apply, 60s)) << body_text();
    s().execute(apply + ".click(); return null;");
    for (int i = 0; i < 300 && !(fs::exists(upright) && fs::exists(client_folder() / "zz_bill.pdf")); ++i) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(fs::exists(upright)) << body_text();
    EXPECT_TRUE(fs::exists(client_folder() / "zz_bill.pdf"));
    EXPECT_EQ(page_rotations(upright).at(0), 90);
    screenshot("e2e-collecting-pdf-edit.png");
    expect_alive_and_answering("a PDF edit");
    if (HasFatalFailure()) return;

    // A rename plan accepted and applied: the invoices take their planned names.
    open_created_plan();
    if (HasFatalFailure()) return;
    click_text("button", "Accept All");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[data-testid=organize-apply]:not([disabled])')", 10s))
        << body_text();
    click_css("[data-testid=organize-apply]");
    const fs::path acme = invoices() / "Acme-Corp_2024-03-05_INV-001_1234.50.pdf";
    const fs::path beta = invoices() / "Beta-LLC_2024-04-01_B-77_99.00.pdf";
    for (int i = 0; i < 600 && !(fs::exists(acme) && fs::exists(beta)); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(fs::exists(acme)) << body_text();
    EXPECT_TRUE(fs::exists(beta)) << body_text();
    EXPECT_FALSE(fs::exists(invoices() / "invoice-acme.pdf"));
    screenshot("e2e-collecting-plan-applied.png");
    expect_alive_and_answering("a plan applied");
}

// The same rounds for ONDREL_SOAK_MINUTES (20 when unset): not run by default, started by name with
// --gtest_also_run_disabled_tests (see the README).
TEST_F(IdleAfterExchangesTest, DISABLED_Soak) {
    const char* minutes_text = std::getenv("ONDREL_SOAK_MINUTES");
    const auto minutes = std::chrono::minutes(minutes_text != nullptr ? std::atoi(minutes_text) : 20);
    const auto start = std::chrono::steady_clock::now();
    TempDir out;
    int round = 0;
    while (std::chrono::steady_clock::now() - start < minutes && !HasFatalFailure()) run_round(++round, out);
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    std::cout << "soak: " << round << " rounds in " << elapsed.count() << " s, "
              << (HasFailure() ? "failed" : "alive and answering after every idle spell") << "\n";
    screenshot("e2e-idle-after-exchanges-soak.png");
}

}  // namespace
}  // namespace ondrel::testing
