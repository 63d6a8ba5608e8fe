// The assistant's reading tools in the real window, against the stand-in's scripted model in strict mode
// (a history a provider would refuse fails the request): the model searches, reads, greps and queries the
// sidecars of files added to the chat and processed, and the tool results the page sends back hold the
// files' real contents and sidecar values. A failed and a stopped turn leave a history the provider takes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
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
// What the stand-in's control API answers and takes (the window's scripts use the ordered Json).
using BackendJson = nlohmann::json;

constexpr const char* kInvoiceText =
    "Invoice 2024-117\n"
    "Acme Supplies Ltd\n"
    "Paper and toner 40.00\n"
    "Grand total 120.00\n"
    "Due 2025-01-31\n";

// The pinned header against the questions of the list, as the window shows them: which question the header
// shows and how opaque it is, where the questions stand from the list's top, where the header ends against
// the list's top, and which questions of the list are seen at points across the header and at their own
// centres (a hidden one is not hit).
constexpr const char* kPinnedAgainstQuestions = R"JS(
    const box = document.querySelector('.chat-transcript');
    const header = document.querySelector('.chat-pinned p');
    const questions = [...box.querySelectorAll('.chat-message-user')];
    const seenAt = (x, y) => document.elementFromPoint(x, y)?.closest('.chat-message-user')?.dataset.messageId ?? null;
    const centre = (e) => { const r = e.querySelector('.chat-bubble').getBoundingClientRect(); return seenAt(r.left + r.width / 2, r.top + r.height / 2); };
    const listTop = box.getBoundingClientRect().top;
    const out = {
        scrollTop: box.scrollTop,
        questions: questions.map((q) => q.dataset.messageId),
        tops: questions.map((q) => q.getBoundingClientRect().top - listTop),
        seenAtOwnCentre: questions.map(centre),
        header: null,
    };
    if (header) {
        const h = header.getBoundingClientRect();
        const seen = [];
        for (const x of [h.left + 2, h.left + h.width / 2, h.right - 2]) {
            for (const y of [h.top + 2, h.top + h.height / 2, h.bottom - 2]) seen.push(seenAt(x, y));
        }
        out.header = {
            shows: header.dataset.messageId, text: header.innerText,
            opacity: Number(getComputedStyle(header).opacity),
            belowListTop: h.bottom - listTop,
            questionsUnder: seen.filter((id) => id !== null),
        };
    }
    return out;
)JS";

BackendJson tool_call(const std::string& id, const std::string& name, const BackendJson& arguments) {
    return {{"id", id}, {"name", name}, {"arguments", arguments}};
}

class ChatReadingToolsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(backend_->control("POST", "model/strict", {{"strict", true}}), BackendJson({{"strict", true}}));
    }

    void sign_in() { sign_in_as_demo("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')"); }

    std::string conversation_id() {
        return s()
            .execute("return document.querySelector('.chat-view')?.dataset.conversationId ?? '';")
            .get<std::string>();
    }

    void send(const std::string& text) { ASSERT_EQ(s().execute(kTypeInChat, Json::array({text, true})), Json()); }

    // The proxy requests of one conversation, in order, and those strict mode refused.
    BackendJson model_requests(const std::string& conversation, const std::string& which = "model/requests") {
        BackendJson mine = BackendJson::array();
        for (const auto& r : backend_->control("GET", which)) {
            if (r.value("conversationId", BackendJson()).is_string() && r["conversationId"] == conversation)
                mine.push_back(r);
        }
        return mine;
    }

    void wait_for_requests(const std::string& conversation, std::size_t count) {
        for (int i = 0; i < 100 && model_requests(conversation).size() < count; ++i) std::this_thread::sleep_for(100ms);
        ASSERT_EQ(model_requests(conversation).size(), count);
    }

    // Adds the folder to the chat, processes it and waits until its `count` files are ready.
    void add_and_process(const fs::path& folder, int count) {
        window_->queue_dialog_answer(std::vector<std::string>{folder.string()});
        click_css(".attach-menu button");
        ASSERT_EQ(s().execute(kClickByText, Json::array({"Add Folder"})), Json());
        ASSERT_TRUE(s().wait_for("document.body.innerText.includes('Review folder before processing')", 30s))
            << body_text();
        ASSERT_EQ(s().execute(kClickByText, Json::array({"Process"})), Json());
        const std::string ready = "(document.querySelector('.file-bank-summary')?.innerText ?? '').includes('" +
                                  std::to_string(count) + " file(s) ready')";
        for (int i = 0; i < 60 && !s().execute("return " + ready + ";").get<bool>(); ++i) {
            backend_->control("POST", "pipeline/run", {{"orgId", backend_->org_id()}});
            std::this_thread::sleep_for(500ms);
        }
        ASSERT_TRUE(s().wait_for(ready, 30s))
            << s().execute("return document.querySelector('.file-bank-panel')?.innerText;").dump();
    }

    // The backend ids of the conversation's files, by file name, from the links the page registered.
    std::map<std::string, std::string> conversation_files(const std::string& conversation) {
        std::map<std::string, std::string> ids;
        for (const auto& r : backend_->requests("/rest/v1/conversation_files")) {
            if (r["method"] != "POST") continue;
            BackendJson body = BackendJson::parse(r["bodyText"].get<std::string>());
            if (!body.is_array()) body = BackendJson::array({body});
            for (const auto& link : body) {
                if (link["conversation_id"] != conversation) continue;
                const std::string id = link["file_id"];
                ids[backend_->file_row(id)["original_filename"].get<std::string>()] = id;
            }
        }
        return ids;
    }
};

std::string user_text(const BackendJson& message) {
    const BackendJson& content = message["content"];
    return content.is_string() ? content.get<std::string>() : content[0]["text"].get<std::string>();
}

// The text of the tool result answering `call_id` in a recorded request.
std::string result_text(const BackendJson& request, const std::string& call_id) {
    for (const auto& m : request["body"]["context"]["messages"]) {
        if (m["role"] == "toolResult" && m["toolCallId"] == call_id) return m["content"][0]["text"];
    }
    return "<no result for " + call_id + ">";
}

TEST_F(ChatReadingToolsTest, TheModelSearchesReadsGrepsAndQueriesTheSidecarsOfProcessedFiles) {
    backend_->control("POST", "pipeline", {{"auto", false}});
    const fs::path folder = window_->root().path() / "Clients" / "Acme 2024";
    fs::create_directories(folder);
    write_file(folder / "Invoice Acme.txt", kInvoiceText);
    write_pdf(folder / "W-2 Acme.pdf", {612});

    sign_in();
    const std::string conversation = conversation_id();
    add_and_process(folder, 2);
    if (HasFatalFailure()) return;
    const auto ids = conversation_files(conversation);
    ASSERT_EQ(ids.size(), 2u);
    const std::string invoice = ids.at("Invoice Acme.txt");
    const std::string w2 = ids.at("W-2 Acme.pdf");

    const BackendJson sidecar_fields =
        BackendJson::array({"document_title", "_raw.classification", "_raw.parsedJson.metadata.lines", "a..b"});
    backend_->control(
        "POST", "model/scripts",
        {{"conversationId", conversation},
         {"scripts",
          BackendJson::array({
              {{"text", "Let me look for the Acme documents."},
               {"toolCalls", BackendJson::array({tool_call("t-search", "search_files", {{"query", "acme"}})})}},
              // Numbers as texts, as models sometimes send them: the page converts them before the tool runs.
              {{"toolCalls",
                BackendJson::array(
                    {tool_call("t-read", "read_file_content", {{"fileId", invoice}, {"offset", "2"}, {"limit", "2"}}),
                     tool_call("t-grep", "grep_file_content",
                               {{"fileId", invoice}, {"pattern", " total "}, {"context", 1}})})}},
              {{"toolCalls", BackendJson::array({tool_call(
                                 "t-sidecar", "query_sidecar",
                                 {{"fileIds", BackendJson::array({invoice, w2})}, {"fields", sidecar_fields}})})}},
              {{"text", "The Acme invoice 2024-117 totals **120.00**, due 2025-01-31; the folder also holds a W-2."}},
          })}});
    send("What does the Acme invoice say?");
    ASSERT_TRUE(
        s().wait_for("(document.querySelector('.chat-view')?.innerText ?? '').includes('due 2025-01-31') && "
                     "!!document.querySelector('.chat-send')",
                     60s))
        << body_text();
    screenshot("e2e-chat-reading-tools.png");

    // The same view in the dark theme, chosen in the account menu, with the file bank's details and its completed files open.
    click_css(".sidebar .account-trigger");
    click_text("[role=menuitem]", "Theme");
    click_text("[role=menuitemradio]", "Dark");
    ASSERT_TRUE(s().wait_for("document.documentElement.className === 'dark'", 10s));
    s().execute(
        "document.activeElement?.blur(); document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'})); return "
        "null;");
    ASSERT_TRUE(s().wait_for("!document.querySelector('[role=menu]')", 10s)) << body_text();
    click_text(".file-bank-panel button", "Show details");
    click_css(".file-bank-group summary");
    ASSERT_TRUE(
        s().wait_for("(document.querySelector('.file-bank-panel')?.innerText ?? '').includes('Invoice Acme.txt')", 10s))
        << s().execute("return document.querySelector('.file-bank-panel')?.innerText;").dump();
    screenshot("e2e-chat-reading-tools-dark.png");

    const BackendJson requests = model_requests(conversation);
    ASSERT_EQ(requests.size(), 4u) << requests.dump();
    EXPECT_EQ(model_requests(conversation, "model/refused").size(), 0u);
    EXPECT_EQ(model_requests(conversation, "model/unexpected").size(), 0u);

    // The tools offered, in their order, with the schema the model is shown.
    std::vector<std::string> tool_names;
    for (const auto& tool : requests[0]["body"]["context"]["tools"]) tool_names.push_back(tool["name"]);
    ASSERT_GE(tool_names.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(tool_names.begin(), tool_names.begin() + 4),
              (std::vector<std::string>{"search_files", "read_file_content", "grep_file_content", "query_sidecar"}));
    EXPECT_EQ(requests[0]["body"]["context"]["tools"][1]["parameters"]["required"], BackendJson::array({"fileId"}));

    // search_files found the invoice by its content, under its path on disk.
    const BackendJson search = BackendJson::parse(result_text(requests[1], "t-search"));
    EXPECT_EQ(search["mode"], "search");
    BackendJson invoice_item;
    for (const auto& item : search["items"]) {
        if (item["id"] == invoice) invoice_item = item;
    }
    ASSERT_TRUE(invoice_item.is_object()) << search.dump(2);
    EXPECT_EQ(invoice_item["path"], (folder / "Invoice Acme.txt").string());
    EXPECT_NE(invoice_item["excerpt"].get<std::string>().find("Acme Supplies Ltd"), std::string::npos)
        << invoice_item.dump();

    // read and grep answered with the file's own lines.
    const std::string parsed = backend_->file_row(invoice)["parsed_md"];
    EXPECT_EQ(parsed, kInvoiceText);
    EXPECT_EQ(result_text(requests[2], "t-read"),
              "Acme Supplies Ltd\nPaper and toner 40.00\n\n[3 more lines in file. Use offset=4 to continue.]");
    EXPECT_EQ(result_text(requests[2], "t-grep"), "3- Paper and toner 40.00\n4: Grand total 120.00\n5- Due 2025-01-31");

    // query_sidecar answered the backend's sidecar values of both files, the malformed field as an error.
    const BackendJson results = BackendJson::parse(result_text(requests[3], "t-sidecar"))["results"];
    for (const auto& [name, id] : ids) {
        const BackendJson row = backend_->file_row(id);
        const BackendJson& got = results[id];
        EXPECT_EQ(got["_filePath"], (folder / name).string());
        EXPECT_EQ(got["_raw.classification"], row["classification"]) << got.dump(2);
        EXPECT_EQ(got["a..b"], BackendJson({{"error", "invalid path: unexpected '.' at position 2"}}));
        if (row["metadata"].is_object() && row["metadata"]["data"].contains("document_title")) {
            EXPECT_EQ(got["document_title"], row["metadata"]["data"]["document_title"]) << got.dump(2);
        } else {
            EXPECT_FALSE(got.contains("document_title")) << got.dump(2);
        }
        if (row["parsed_json"].is_object()) {
            EXPECT_EQ(got["_raw.parsedJson.metadata.lines"], row["parsed_json"]["metadata"]["lines"]);
        }
    }
    EXPECT_EQ(results[w2]["document_title"], "W-2 Acme.pdf");
    EXPECT_EQ(results[w2]["_raw.classification"], "tax_form");
}

TEST_F(ChatReadingToolsTest, AFailedAndAStoppedTurnLeaveAHistoryTheProviderAccepts) {
    sign_in();
    const std::string conversation = conversation_id();
    backend_->control(
        "POST", "model/scripts",
        {{"conversationId", conversation},
         {"scripts",
          BackendJson::array({
              {{"errorMessage", "Model overloaded"}},
              // A tool call cut off by Stop: the stream stays open after half of its arguments.
              {{"hang", true},
               {"events", BackendJson::array(
                              {{{"type", "start"}},
                               {{"type", "text_start"}, {"contentIndex", 0}},
                               {{"type", "text_delta"}, {"contentIndex", 0}, {"delta", "Reading the ledger"}},
                               {{"type", "text_end"}, {"contentIndex", 0}},
                               {{"type", "toolcall_start"},
                                {"contentIndex", 1},
                                {"id", "t-cut"},
                                {"toolName", "read_file_content"}},
                               {{"type", "toolcall_delta"}, {"contentIndex", 1}, {"delta", "{\"fileId\": \"F"}}})}},
              {{"text", "Picking up where we left off."}},
          })}});

    send("Summarise the ledger");
    wait_for_requests(conversation, 1);
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.chat-send')", 30s)) << body_text();
    send("Try again");
    ASSERT_TRUE(
        s().wait_for("(document.querySelector('.chat-view')?.innerText ?? '').includes('Reading the ledger') && "
                     "!!document.querySelector('.chat-stop')",
                     30s))
        << body_text();
    // The failure's notice may still cover the button; press it as the page's own handler sees a click.
    ASSERT_EQ(s().execute("document.querySelector('.chat-stop').click(); return null;"), Json());
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.chat-send')", 30s)) << body_text();
    send("Go on");
    ASSERT_TRUE(s().wait_for(
        "(document.querySelector('.chat-view')?.innerText ?? '').includes('Picking up where we left off.')", 30s))
        << body_text();
    // The failed answer left no bubble, so the second question stands right under the first, within 100
    // pixels of the list's top, before anything has scrolled. The header above the list shows that one,
    // hidden in its place, fading as the third nears; no question of the list lies under the header; the
    // first and the third are seen where they stand.
    s().execute_async(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));");
    const Json pinned = s().execute(kPinnedAgainstQuestions);
    ASSERT_TRUE(pinned.is_object()) << body_text();
    EXPECT_EQ(pinned["scrollTop"], 0) << pinned.dump();
    ASSERT_EQ(pinned["questions"].size(), 3u) << pinned.dump();
    ASSERT_LE(pinned["tops"][1].get<double>(), 100) << pinned.dump();
    ASSERT_TRUE(pinned["header"].is_object()) << pinned.dump();
    EXPECT_EQ(pinned["header"]["shows"], pinned["questions"][1]) << pinned.dump();
    EXPECT_EQ(pinned["header"]["text"], "Try again") << pinned.dump();
    const double expected_opacity = std::clamp((pinned["tops"][2].get<double>() - 100) / 100, 0.0, 1.0);
    EXPECT_NEAR(pinned["header"]["opacity"].get<double>(), expected_opacity, 0.02) << pinned.dump();
    EXPECT_LE(pinned["header"]["belowListTop"].get<double>(), 0.5) << pinned.dump();
    EXPECT_EQ(pinned["header"]["questionsUnder"], Json::array())
        << "the header lies over a question of the list: " << pinned.dump();
    EXPECT_EQ(pinned["seenAtOwnCentre"], Json::array({pinned["questions"][0], nullptr, pinned["questions"][2]}))
        << pinned.dump();
    screenshot("e2e-chat-history-after-stop.png");

    const BackendJson requests = model_requests(conversation);
    ASSERT_EQ(requests.size(), 3u) << requests.dump();
    EXPECT_EQ(model_requests(conversation, "model/refused").size(), 0u)
        << model_requests(conversation, "model/refused").dump();

    // After the failure: no empty assistant message, only the two user messages.
    std::vector<std::string> roles;
    for (const auto& m : requests[1]["body"]["context"]["messages"]) roles.push_back(m["role"]);
    EXPECT_EQ(roles, (std::vector<std::string>{"user", "user"}));

    // After Stop: the cut-off call is kept and answered before the next user message.
    const BackendJson& last = requests[2]["body"]["context"]["messages"];
    ASSERT_EQ(last.size(), 5u) << last.dump(2);
    EXPECT_EQ(last[2]["role"], "assistant");
    EXPECT_EQ(last[2]["content"].back()["id"], "t-cut");
    EXPECT_EQ(last[3]["role"], "toolResult");
    EXPECT_EQ(last[3]["toolCallId"], "t-cut");
    EXPECT_EQ(last[3]["content"][0]["text"], "Operation aborted");
    EXPECT_EQ(last[3]["isError"], true);
    EXPECT_EQ(user_text(last[4]), "Go on");
}

}  // namespace
}  // namespace ondrel::testing
