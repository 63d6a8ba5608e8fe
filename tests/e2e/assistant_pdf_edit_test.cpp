// The assistant's PDF edits and its run safeguard in the real window against the stand-in's scripted
// model in strict mode (a history a provider would refuse fails the request): a folder of two PDFs added
// to a chat, a rotate-and-merge proposal reviewed on its card and applied while the chat's tab is switched
// away, the new file and the shelved sources on disk and in the file bank, with no model request after the
// proposal until the user writes again; and a run of identical tool calls stopped by the safeguard's card,
// continued with "Continue anyway". Screenshots go to test-artifacts/.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/chat_scripts.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/window_test.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Presses the card's Apply and, in the same moment, opens a second tab: the run completes while its
// conversation is not shown.
constexpr const char* kApplyAndSwitchAway = R"JS(
    const apply = [...document.querySelectorAll('[data-tool-card=edit_pdf] button')].find((b) => b.textContent.trim() === 'Apply');
    if (!apply || apply.disabled) return 'no enabled Apply';
    apply.click();
    document.querySelector('.tab-bar-new').click();
    return null;
)JS";

constexpr const char* kBankPaths =
    "return [...document.querySelectorAll('.file-bank-panel [title]')].map((e) => e.title).filter((t) => "
    "t.startsWith('/'));";

class AssistantPdfEditTest : public WindowTest {
protected:
    // Strict mode: a history a provider would refuse fails the request instead of passing unnoticed.
    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(backend_->control("POST", "model/strict", {{"strict", true}}), nlohmann::json({{"strict", true}}));
    }

    void sign_in() { sign_in_as_demo("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')"); }

    std::string conversation_id() {
        return s()
            .execute("return document.querySelector('.chat-view')?.dataset.conversationId ?? '';")
            .get<std::string>();
    }

    nlohmann::json model_requests(const std::string& conversation) {
        nlohmann::json mine = nlohmann::json::array();
        for (const auto& r : backend_->control("GET", "model/requests")) {
            if (r.value("conversationId", Json()) == conversation) mine.push_back(r);
        }
        return mine;
    }

    void wait_until_ready(int files) {
        const std::string ready = "(document.querySelector('.file-bank-summary')?.innerText ?? '').includes('" +
                                  std::to_string(files) + " file(s) ready')";
        for (int i = 0; i < 60 && !s().execute("return " + ready + ";").get<bool>(); ++i) {
            backend_->control("POST", "pipeline/run", {{"orgId", backend_->org_id()}});
            std::this_thread::sleep_for(500ms);
        }
        ASSERT_TRUE(s().wait_for(ready, 30s))
            << s().execute("return document.querySelector('.file-bank-panel')?.innerText;").dump();
    }

    void show_bank_details() {
        if (s().execute("return [...document.querySelectorAll('.file-bank-panel button')].some((b) => "
                        "b.textContent.trim() === 'Show details');")
                .get<bool>()) {
            click_text(".file-bank-panel button", "Show details");
        }
    }
};

TEST_F(AssistantPdfEditTest, ARotateAndMergeProposalIsAppliedFromItsCardWhileTheTabIsAway) {
    const fs::path folder = window_->root().path() / "Clients" / "Reyes 2024";
    fs::create_directories(folder);
    const fs::path first = folder / "invoice-march.pdf";
    const fs::path second = folder / "invoice-april.pdf";
    write_pdf(first, {612, 600});
    write_pdf(second, {500});
    sign_in();
    const std::string conversation = conversation_id();

    window_->queue_dialog_answer(std::vector<std::string>{folder.string()});
    click_css(".attach-menu button");
    click_text("button, [role=menuitem]", "Add Folder");
    click_text("button", "Process", 30s);
    wait_until_ready(2);

    const std::string merged = (folder / "invoices-march-april.pdf").string();
    const std::string rotated = (folder / "invoice-march-upright.pdf").string();
    const Json operations = Json::array({
        {{"operationType", "rotatePages"},
         {"sourcePath", first.string()},
         {"pageNumbers", {1}},
         {"rotationDegrees", 90},
         {"outputPath", rotated}},
        {{"operationType", "merge"}, {"sourcePaths", {rotated, second.string()}}, {"outputPath", merged}},
    });
    backend_->control(
        "POST", "model/scripts",
        {{"conversationId", conversation},
         {"scripts", Json::array({{{"toolCalls", Json::array({{{"id", "toolu_pdf_1"},
                                                               {"name", "edit_pdf"},
                                                               {"arguments", {{"operations", operations}}}}})}}})}});
    ASSERT_EQ(
        s().execute(kTypeInChat,
                    Json::array({"Turn the first page of the March invoice upright and put April after it.", true})),
        Json());

    // The proposal waits for review: the page answers for the model, which is asked nothing more.
    ASSERT_TRUE(
        s().wait_for("(() => { const c = document.querySelector('[data-tool-card=edit_pdf]');"
                     " return !!c && [...c.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Apply' && "
                     "!b.disabled); })()",
                     30s))
        << body_text();
    ASSERT_TRUE(s().wait_for("document.body.innerText.includes('Ready for your review.')", 10s)) << body_text();
    const std::string card =
        s().execute("return document.querySelector('[data-tool-card=edit_pdf]').innerText;").get<std::string>();
    EXPECT_NE(card.find("Review PDF operations"), std::string::npos) << card;
    EXPECT_NE(card.find("Rotate pages 1 by 90° → invoice-march-upright.pdf"), std::string::npos) << card;
    EXPECT_NE(card.find("Merge 2 PDFs → invoices-march-april.pdf"), std::string::npos) << card;
    EXPECT_EQ(card.find("Invalid"), std::string::npos) << card;
    EXPECT_EQ(model_requests(conversation).size(), 1u);
    EXPECT_FALSE(fs::exists(merged));
    screenshot("e2e-pdf-edit-card.png");

    // Apply, and switch away at once.
    ASSERT_EQ(s().execute(kApplyAndSwitchAway), Json());
    ASSERT_TRUE(s().wait_for(
        "document.querySelectorAll('[role=tab]').length === 2 && !document.querySelector('[data-tool-card=edit_pdf]')",
        10s))
        << body_text();
    for (int i = 0; i < 100 && !fs::exists(merged); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(fs::exists(merged));

    // On disk: the merged file holds the upright March pages and April; both sources are shelved, the
    // intermediate rotation is not left behind.
    EXPECT_EQ(page_widths(merged), (std::vector<int>{612, 600, 500}));
    EXPECT_EQ(page_rotations(merged), (std::vector<int>{90, 0, 0}));
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_EQ(page_widths(folder / "zz_invoice-march.pdf"), (std::vector<int>{612, 600}));
    EXPECT_EQ(page_rotations(folder / "zz_invoice-march.pdf"), (std::vector<int>{0, 0}));
    EXPECT_EQ(page_widths(folder / "zz_invoice-april.pdf"), (std::vector<int>{500}));
    EXPECT_FALSE(fs::exists(rotated));

    // Back on the chat: its card shows the outcome and its file bank the new file and the shelved names.
    click_css("[role=tab]");
    ASSERT_TRUE(
        s().wait_for("document.querySelector('.chat-view')?.dataset.conversationId === " + Json(conversation).dump() +
                         " && (document.querySelector('[data-tool-card=edit_pdf]')?.innerText ?? "
                         "'').includes('Operation 2: created invoices-march-april.pdf')",
                     20s))
        << body_text();
    EXPECT_EQ(s().execute("return [...document.querySelectorAll('[data-tool-card=edit_pdf] button')].map((b) => "
                          "b.textContent.trim());"),
              Json::array());
    // It says that the sources were set aside, and under which names.
    EXPECT_EQ(s().execute("return [...document.querySelectorAll('[data-tool-card=edit_pdf] .pdf-card-set-aside')].map("
                          "(li) => li.textContent).sort();"),
              Json::array({"invoice-april.pdf was set aside as zz_invoice-april.pdf",
                           "invoice-march.pdf was set aside as zz_invoice-march.pdf"}));
    wait_until_ready(3);
    show_bank_details();
    ASSERT_TRUE(s().wait_for("[...document.querySelectorAll('.file-bank-panel [title]')].some((e) => e.title === " +
                                 Json(merged).dump() + ")",
                             10s))
        << s().execute("return document.querySelector('.file-bank-panel')?.innerText;").dump();
    const Json paths = s().execute(kBankPaths);
    auto has = [&](const fs::path& p) {
        for (const auto& shown : paths)
            if (shown == p.string()) return true;
        return false;
    };
    EXPECT_TRUE(has(merged)) << paths.dump();
    EXPECT_TRUE(has(folder / "zz_invoice-march.pdf")) << paths.dump();
    EXPECT_TRUE(has(folder / "zz_invoice-april.pdf")) << paths.dump();
    EXPECT_FALSE(has(first)) << paths.dump();
    EXPECT_FALSE(has(second)) << paths.dump();
    screenshot("e2e-pdf-edit-applied.png");

    // Nothing after the proposal went to the model.
    EXPECT_EQ(model_requests(conversation).size(), 1u);

    // The conversation goes on from the paused proposal: the history the page sends back holds the call,
    // its proposal and the page's own review reply, in the order a provider takes.
    backend_->control(
        "POST", "model/scripts",
        {{"conversationId", conversation}, {"scripts", Json::array({{{"text", "The merged invoice is ready."}}})}});
    ASSERT_EQ(s().execute(kTypeInChat, Json::array({"Is the merged file there?", true})), Json());
    ASSERT_TRUE(s().wait_for(
        "document.body.innerText.includes('The merged invoice is ready.') && !!document.querySelector('.chat-send')",
        30s))
        << body_text();
    const nlohmann::json requests = model_requests(conversation);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["answered"], "script") << requests[1].dump().substr(0, 2000);
    const nlohmann::json& sent = requests[1]["body"]["context"]["messages"];
    std::vector<std::string> roles;
    for (const auto& m : sent) roles.push_back(m["role"]);
    ASSERT_EQ(roles, (std::vector<std::string>{"user", "assistant", "toolResult", "assistant", "user"}))
        << sent.dump().substr(0, 2000);
    EXPECT_EQ(sent[1]["content"][0]["id"], "toolu_pdf_1");
    EXPECT_EQ(sent[2]["toolCallId"], "toolu_pdf_1");
    EXPECT_EQ(nlohmann::json::parse(sent[2]["content"][0]["text"].get<std::string>())["pickedRoot"], folder.string());
    EXPECT_EQ(sent[3]["content"], nlohmann::json::parse(R"([{"type":"text","text":"Ready for your review."}])"));
    EXPECT_EQ(sent[4]["content"][0]["text"], "Is the merged file there?");
}

// Files added one by one grant those files only: a merge that would write a new file beside them is refused,
// and its row says in the program's words that new files can be written only in an added folder.
TEST_F(AssistantPdfEditTest, AMergeOfFilesAddedOneByOneSaysNewFilesNeedAnAddedFolder) {
    const fs::path folder = window_->root().path() / "Clients" / "Okafor 2024";
    fs::create_directories(folder);
    const fs::path first = folder / "reference manual.pdf";
    const fs::path second = folder / "appendix.pdf";
    write_pdf(first, {612});
    write_pdf(second, {500});
    sign_in();
    const std::string conversation = conversation_id();

    window_->queue_dialog_answer(std::vector<std::string>{first.string(), second.string()});
    click_css(".attach-menu button");
    click_text("button, [role=menuitem]", "Add Files");
    wait_until_ready(2);

    const std::string output = (folder / "reference manual edited.pdf").string();
    backend_->control(
        "POST", "model/scripts",
        {{"conversationId", conversation},
         {"scripts",
          Json::array({{{"toolCalls", Json::array({{{"id", "toolu_pdf_files"},
                                                    {"name", "edit_pdf"},
                                                    {"arguments",
                                                     {{"operations",
                                                       Json::array({{{"operationType", "merge"},
                                                                     {"sourcePaths", {first.string(), second.string()}},
                                                                     {"outputPath", output}}})}}}}})}}})}});
    ASSERT_EQ(s().execute(kTypeInChat, Json::array({"Put the appendix after the reference manual.", true})), Json());
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[data-tool-card=edit_pdf] .pdf-row-invalid')", 30s))
        << body_text();
    const std::string message =
        s().execute("return document.querySelector('[data-tool-card=edit_pdf] .pdf-row-message')?.textContent ?? '';")
            .get<std::string>();
    EXPECT_EQ(message,
              "reference manual edited.pdf is outside what this chat may use: new files can be written only in a "
              "folder you added. Add the folder that holds the PDF (not only the file), then ask again.");
    EXPECT_EQ(message.find(folder.string()), std::string::npos) << message;
    screenshot("e2e-pdf-edit-added-files-refused.png");
    EXPECT_FALSE(fs::exists(output));
}

TEST_F(AssistantPdfEditTest, ARunRepeatingOneCallIsStoppedAndContinuesWithDoubledCaps) {
    sign_in();
    const std::string conversation = conversation_id();
    // The demo organisation allows 5 identical calls in a row: the sixth trips the safeguard.
    Json scripts = Json::array();
    for (int i = 0; i < 6; ++i) {
        scripts.push_back(
            {{"toolCalls", Json::array({{{"name", "search_files"}, {"arguments", {{"query", "acme invoice"}}}}})}});
    }
    backend_->control("POST", "model/scripts", {{"conversationId", conversation}, {"scripts", scripts}});
    ASSERT_EQ(s().execute(kTypeInChat, Json::array({"Find the Acme invoice.", true})), Json());

    ASSERT_TRUE(
        s().wait_for("!!document.querySelector('[data-tool-card=_agent_circuit_breaker_stop]') && "
                     "!!document.querySelector('.chat-send')",
                     60s))
        << body_text();
    const std::string card =
        s().execute("return document.querySelector('[data-tool-card=_agent_circuit_breaker_stop]').innerText;")
            .get<std::string>();
    EXPECT_NE(card.find("The assistant may be stuck on the same step"), std::string::npos) << card;
    EXPECT_NE(card.find("It kept retrying the same action (search_files)."), std::string::npos) << card;
    const nlohmann::json before = model_requests(conversation);
    EXPECT_EQ(before.size(), 6u);
    // No failure notice for a run the safeguard stopped.
    EXPECT_EQ(body_text().find("Something went wrong"), std::string::npos);
    screenshot("e2e-safeguard-stop-card.png");

    backend_->control("POST", "model/scripts",
                      {{"conversationId", conversation},
                       {"scripts", Json::array({{{"text", "The Acme invoice is not among these files."}}})}});
    click_text("[data-tool-card=_agent_circuit_breaker_stop] button", "Continue anyway");
    ASSERT_TRUE(
        s().wait_for("document.body.innerText.includes('The Acme invoice is not among these files.') && "
                     "!!document.querySelector('.chat-send')",
                     30s))
        << body_text();
    const nlohmann::json after = model_requests(conversation);
    ASSERT_EQ(after.size(), 7u);
    // The scripted model numbers its calls per turn, as some models behind a proxy do: every turn's call is
    // "toolu_1". Each request still carries every call under an id of its own, answered right after it.
    for (const auto& r : after) EXPECT_EQ(r["answered"], "script") << r.dump().substr(0, 2000);
    std::vector<std::string> ids;
    for (const auto& m : after[6]["body"]["context"]["messages"]) {
        if (m["role"] != "assistant") continue;
        for (const auto& block : m["content"])
            if (block["type"] == "toolCall") ids.push_back(block["id"]);
    }
    ASSERT_EQ(ids.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 3),
              (std::vector<std::string>{"toolu_1", "toolu_1_2", "toolu_1_3"}));
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 7u);
    const nlohmann::json& context = after[6]["body"]["context"];
    EXPECT_NE(context["agentPromptId"], before[5]["body"]["context"]["agentPromptId"]);
    EXPECT_EQ(context["messages"].back()["role"], "user");
    EXPECT_EQ(context["messages"].back()["content"],
              nlohmann::json::parse(R"([{"type":"text","text":"Continue from where you left off."}])"));
    screenshot("e2e-safeguard-continued.png");
}

}  // namespace
}  // namespace ondrel::testing
