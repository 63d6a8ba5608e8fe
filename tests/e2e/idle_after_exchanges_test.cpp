// Page exchanges of ordinary use, each followed by an idle spell long enough for the JavaScript engine of
// the program's own process to collect and to release its VM (the engine drops a context that has been
// unused for ten seconds): the window must be alive and answering after every spell. The engine's garbage
// collection runs continuously here, so what it frees too early is freed at once.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <string>
#include <thread>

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

// Puts text into the empty note the way a paste from the clipboard does; typing is the fallback.
constexpr const char* kPasteIntoEditor = R"JS(
    const content = document.querySelector('.cm-content');
    content.focus();
    try {
        const data = new DataTransfer();
        data.setData('text/plain', arguments[0]);
        content.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));
    } catch (e) {}
    if (content.innerText.trim() === '') document.execCommand('insertText', false, arguments[0]);
    return null;
)JS";

class IdleAfterExchangesTest : public WindowTest {
protected:
    AppWindowOptions window_options() override { return {.env = {{"JSC_collectContinuously", "1"}}}; }

    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        sign_in_as_demo("!!document.querySelector('.sidebar')");
    }

    fs::path app_data() { return window_->root() / "data/com.ondrel.app"; }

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

    void bridge_burst(int round) {
        const Json outcome = s().execute_async(kBridgeBurst, Json::array({round, 96}));
        ASSERT_EQ(outcome, "ok") << outcome.dump();
    }

    // A note saved as PDF from the Markdown editor: the save dialog answered by keys, the export window
    // printed and closed. The note is written on the first save and saved again after.
    void save_note_as_pdf(int round, const TempDir& out) {
        if (!note_written_) {
            s().click(s().find_css(".sidebar a[href='/markdown-editor']"));
            ASSERT_TRUE(s().wait_for("!!document.querySelector('.cm-content')", 20s)) << body_text();
            s().execute(kPasteIntoEditor, Json::array({std::string("# Engagement letter\n\nThe letter for the client.\n\n"
                                                                   "| Quarter | Amount |\n|---|---|\n| Q1 | 1200 |\n| Q2 | 3400 |\n")}));
            ASSERT_TRUE(s().wait_for("document.querySelectorAll('.markdown-preview td').length === 4", 10s)) << body_text();
            note_written_ = true;
        }
        const fs::path output = out / ("round-" + std::to_string(round) + ".pdf");
        // The save dialog stays open through an idle spell, as a person choosing a folder keeps it: the
        // call that opened it is answered after the engine has released the context it came in.
        auto typed = std::async(std::launch::async, [&] {
            std::this_thread::sleep_for(kIdleSpell);
            return type_into_window(window_->display_name(), "Save as PDF", output.string(), 30s);
        });
        s().execute("[...document.querySelectorAll('button')].find((b) => b.textContent === 'Save as PDF').click(); return null;");
        ASSERT_TRUE(typed.get()) << "no save dialog appeared";
        ASSERT_TRUE(s().wait_for("[...document.querySelectorAll('button')].some((b) => b.textContent === 'Save as PDF' && !b.disabled)", 60s))
            << body_text();
        ASSERT_TRUE(fs::exists(output)) << body_text();
        EXPECT_TRUE(read_file(output).starts_with("%PDF-"));
    }

    bool note_written_ = false;

    // One round: every exchange, each followed by an idle spell and the check that the program lives.
    void run_round(int round, const TempDir& out) {
        SCOPED_TRACE("round " + std::to_string(round));
        bridge_burst(round);
        if (HasFatalFailure()) return;
        std::this_thread::sleep_for(kIdleSpell);
        expect_alive_and_answering("a burst of bridge calls");
        if (HasFatalFailure()) return;
        save_note_as_pdf(round, out);
        if (HasFatalFailure()) return;
        std::this_thread::sleep_for(kIdleSpell);
        expect_alive_and_answering("a note saved as PDF");
    }
};

TEST_F(IdleAfterExchangesTest, TheProgramLivesAndAnswersAfterEachIdleSpellThatFollowsAnExchange) {
    TempDir out;
    for (int round = 1; round <= 3 && !HasFatalFailure(); ++round) run_round(round, out);
    screenshot("e2e-idle-after-exchanges.png");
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
