// The chat in the real window against the stand-in backend: a message sent in one tab streams the
// scripted model's answer into the transcript; a second tab has its own conversation; switching away and
// back keeps each tab's messages and unsent text. Screenshots of each view go to test-artifacts/.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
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

constexpr const char* kAssistantText =
    "return [...document.querySelectorAll('.chat-message-assistant .chat-bubble-body')].map((b) => "
    "b.innerText).join('\\n');";

class ChatWorkspaceTest : public WindowTest {
protected:
    void sign_in() { sign_in_as_demo("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')"); }

    std::string conversation_id() {
        return s()
            .execute("return document.querySelector('.chat-view')?.dataset.conversationId ?? '';")
            .get<std::string>();
    }
};

TEST_F(ChatWorkspaceTest, AnswersStreamIntoTheTranscriptAndEachTabKeepsItsConversation) {
    sign_in();
    screenshot("e2e-chat-empty.png");
    const std::string first = conversation_id();
    ASSERT_EQ(first.size(), 36u);
    EXPECT_EQ(s().execute("return document.querySelector('.chat-empty h2')?.textContent;"), "Start a conversation");

    // The answer arrives in pieces a third of a second apart, so the transcript shows it growing.
    const std::string table = "\n\n| Form | Count |\n|---|---|\n| W-2 | 2 |\n";
    backend_->control(
        "POST", "model/scripts",
        {{"conversationId", first},
         {"scripts",
          Json::array(
              {{{"delayMs", 300},
                {"events",
                 Json::array({
                     {{"type", "start"}},
                     {{"type", "text_start"}, {"contentIndex", 0}},
                     {{"type", "text_delta"}, {"contentIndex", 0}, {"delta", "Two W-2 forms "}},
                     {{"type", "text_delta"}, {"contentIndex", 0}, {"delta", "are in this folder."}},
                     {{"type", "text_delta"}, {"contentIndex", 0}, {"delta", table}},
                     {{"type", "text_end"}, {"contentIndex", 0}},
                     {{"type", "done"},
                      {"reason", "stop"},
                      {"usage",
                       {{"input", 1200},
                        {"output", 40},
                        {"cacheRead", 0},
                        {"cacheWrite", 0},
                        {"totalTokens", 1240},
                        {"cost", {{"input", 0}, {"output", 0}, {"cacheRead", 0}, {"cacheWrite", 0}, {"total", 0}}}}}},
                 })}}})}});
    ASSERT_EQ(s().execute(kTypeInChat, Json::array({"Which forms are in the Reyes folder?", true})), Json());

    // Mid-stream: the first piece is shown, the run shows Stop, the last piece has not come yet.
    ASSERT_TRUE(
        s().wait_for("document.querySelector('.chat-message-assistant')?.innerText.includes('Two W-2 forms')", 20s))
        << s().execute("return document.body.innerText;").dump();
    EXPECT_EQ(s().execute("return !!document.querySelector('.chat-stop');"), true);
    EXPECT_EQ(s().execute("return document.querySelectorAll('.chat-message-assistant td').length;"), 0);
    screenshot("e2e-chat-streaming.png");

    ASSERT_TRUE(
        s().wait_for("document.querySelectorAll('.chat-message-assistant td').length === 2 && "
                     "!!document.querySelector('.chat-send')",
                     20s))
        << s().execute("return document.body.innerText;").dump();
    EXPECT_NE(s().execute(kAssistantText).get<std::string>().find("Two W-2 forms are in this folder."),
              std::string::npos);
    EXPECT_EQ(s().execute("return document.querySelector('.chat-message-user')?.textContent;"),
              "Which forms are in the Reyes folder?");
    // The question stays pinned above the transcript, hidden in its place while it is shown there.
    EXPECT_EQ(s().execute("return document.querySelector('.chat-pinned p')?.innerText;"),
              "Which forms are in the Reyes folder?");
    EXPECT_EQ(s().execute("return getComputedStyle(document.querySelector('.chat-message-user')).visibility;"),
              "hidden");
    EXPECT_EQ(s().execute("return document.querySelector('.chat-textarea').value;"), "");
    // The first message names the tab; the meter shows the request's reported input.
    EXPECT_EQ(s().execute("return document.querySelector('[role=tab][aria-selected=true]')?.innerText;"),
              "Which forms are in the Reyes f…");
    EXPECT_EQ(s().execute("return document.querySelector('.context-meter')?.getAttribute('aria-label');"),
              "1,200 / 1,000,000 input tokens (last model request)");
    screenshot("e2e-chat-answer.png");

    // The request went through the proxy under this conversation, with a prompt id and the organisation.
    const Json requests = backend_->control("GET", "model/requests");
    Json mine = Json::array();
    for (const auto& r : requests) {
        if (r.value("conversationId", Json()).is_string() && r["conversationId"] == first) mine.push_back(r);
    }
    ASSERT_EQ(mine.size(), 1u) << requests.dump();
    EXPECT_EQ(mine[0]["body"]["context"]["orgId"], backend_->org_id());
    EXPECT_EQ(mine[0]["body"]["context"]["agentPromptId"].get<std::string>().size(), 36u);
    EXPECT_EQ(mine[0]["body"]["model"]["id"], "claude-sonnet-4-6");

    // A second tab is a conversation of its own.
    s().click(s().find_css(".tab-bar-new"));
    ASSERT_TRUE(s().wait_for(
        "document.querySelectorAll('[role=tab]').length === 2 && !!document.querySelector('.chat-empty')", 10s))
        << s().execute("return document.body.innerText;").dump();
    const std::string second = conversation_id();
    EXPECT_NE(second, first);
    ASSERT_EQ(s().execute(kTypeInChat, Json::array({"Draft for the second client", false})), Json());
    screenshot("e2e-chat-second-tab.png");
    // The draft is kept once the input has been still for a moment.
    std::this_thread::sleep_for(600ms);

    // Back to the first: its messages are all there.
    ASSERT_EQ(s().execute(kClickTab, Json::array({0})), Json());
    ASSERT_TRUE(s().wait_for("document.querySelector('.chat-view')?.dataset.conversationId === " + Json(first).dump() +
                                 " && document.querySelectorAll('.chat-message-assistant td').length === 2",
                             10s))
        << s().execute("return document.body.innerText;").dump();
    EXPECT_EQ(s().execute("return document.querySelector('.chat-message-user')?.textContent;"),
              "Which forms are in the Reyes folder?");
    screenshot("e2e-chat-back-to-first.png");

    // And the second tab kept its unsent text.
    ASSERT_EQ(s().execute(kClickTab, Json::array({1})), Json());
    ASSERT_TRUE(
        s().wait_for("document.querySelector('.chat-view')?.dataset.conversationId === " + Json(second).dump(), 10s));
    ASSERT_TRUE(s().wait_for("document.querySelector('.chat-textarea')?.value === 'Draft for the second client'", 10s))
        << s().execute("return document.querySelector('.chat-textarea')?.value;").dump();
}

// Clicks the button (or menu item) whose text is arguments[0].
constexpr const char* kClickByText = R"JS(
    const target = [...document.querySelectorAll('button, [role=menuitem]')].find((b) => b.textContent.trim() === arguments[0]);
    if (!target) return 'no button ' + arguments[0];
    target.click();
    return null;
)JS";

// Every regular file under a folder, by its bytes.
std::vector<std::string> file_contents_under(const fs::path& dir) {
    std::vector<std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_regular_file()) out.push_back(read_file(e.path()));
    }
    return out;
}

TEST_F(ChatWorkspaceTest, AFolderAddedToAChatIsReviewedUploadedAndProcessed) {
    backend_->control("POST", "pipeline", {{"auto", false}});
    // The demo organisation keeps no local sidecars ("never"); this one keeps them.
    backend_->rest("PATCH", "org_settings?org_id=eq." + backend_->org_id(), {{"sidecar_cache_retention", "forever"}});
    const fs::path folder = window_->root().path() / "Clients" / "Reyes 2024";
    fs::create_directories(folder);
    write_pdf(folder / "W-2 Acme.pdf", {612});
    write_pdf(folder / "1099-INT First Bank.pdf", {612, 612});
    write_file(folder / "notes.txt", "Call the client about the missing 1098.\n");

    sign_in();
    const std::string conversation = conversation_id();
    window_->queue_dialog_answer(std::vector<std::string>{folder.string()});
    click_css(".attach-menu button");
    ASSERT_EQ(s().execute(kClickByText, Json::array({"Add Folder"})), Json());

    // The folder's counts come first; nothing is uploaded before "Process".
    ASSERT_TRUE(s().wait_for("document.body.innerText.includes('Review folder before processing')", 30s))
        << s().execute("return document.body.innerText;").dump();
    EXPECT_NE(s().execute("return document.body.innerText;").get<std::string>().find("3 included files"),
              std::string::npos)
        << s().execute("return document.body.innerText;").dump();
    screenshot("e2e-chat-folder-review.png");
    EXPECT_EQ(backend_->requests("/storage/v1/object/files").size(), 0u);
    ASSERT_EQ(s().execute(kClickByText, Json::array({"Process"})), Json());

    // Uploaded, then processed by the stand-in's pipeline and announced over the realtime channel.
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.file-bank-summary')", 30s))
        << s().execute("return document.body.innerText;").dump();
    ASSERT_TRUE(
        s().wait_for("(() => { const t = document.querySelector('.file-bank-summary')?.innerText ?? '';"
                     " return t.includes('3 file(s) ready') || t.includes('processing'); })()",
                     60s))
        << s().execute("return document.querySelector('.file-bank-panel')?.innerText;").dump();
    screenshot("e2e-chat-file-bank-processing.png");
    for (int i = 0;
         i < 30 &&
         !s().execute(
                 "return (document.querySelector('.file-bank-summary')?.innerText ?? '').includes('3 file(s) ready');")
              .get<bool>();
         ++i) {
        backend_->control("POST", "pipeline/run", {{"orgId", backend_->org_id()}});
        std::this_thread::sleep_for(500ms);
    }
    ASSERT_TRUE(s().wait_for(
        "(document.querySelector('.file-bank-summary')?.innerText ?? '').includes('3 file(s) ready')", 30s))
        << s().execute("return document.querySelector('.file-bank-panel')?.innerText;").dump();
    screenshot("e2e-chat-file-bank-ready.png");

    // The files are linked to the conversation in the backend.
    EXPECT_FALSE(backend_->requests("/rest/v1/conversation_files").empty());

    // Each processed PDF's sidecar is in the local store: a manifest under the file's content key with
    // both documents, and the backend's parsed text among the cache's stored documents. The text file
    // was ingested into the backend directly and has no local sidecar.
    const fs::path sidecars = window_->root().path() / "data" / "com.ondrel.app" / "sidecars";
    std::map<std::string, Json> manifests;
    if (fs::exists(sidecars / "manifests")) {
        for (const auto& e : fs::directory_iterator(sidecars / "manifests")) {
            const Json m = Json::parse(read_file(e.path()));
            manifests[m.at("content_hash").get<std::string>()] = m;
        }
    }
    EXPECT_EQ(manifests.size(), 2u) << "sidecar store: " << sidecars;
    const std::vector<std::string> cached = file_contents_under(sidecars / "cache" / "content-v2");
    const Json rows = backend_->rest(
        "GET", "files?org_id=eq." + backend_->org_id() + "&select=source_path,blake3,parsed_md,classification");
    int pdfs = 0;
    for (const auto& row : rows) {
        const std::string path = row.at("source_path").get<std::string>();
        if (!path.ends_with(".pdf")) continue;
        ++pdfs;
        SCOPED_TRACE(path);
        ASSERT_TRUE(row.at("blake3").is_string());
        const auto it = manifests.find(row.at("blake3").get<std::string>());
        ASSERT_NE(it, manifests.end()) << "no manifest for " << row.dump();
        EXPECT_EQ(it->second.at("has_json"), true);
        EXPECT_EQ(it->second.at("has_md"), true);
        EXPECT_EQ(it->second.at("classification"), row.at("classification"));
        EXPECT_NE(std::find(cached.begin(), cached.end(), row.at("parsed_md").get<std::string>()), cached.end())
            << "the parsed text is not among the stored documents";
    }
    EXPECT_EQ(pdfs, 2) << rows.dump();

    // The bank stays with its conversation across a tab switch.
    s().click(s().find_css(".tab-bar-new"));
    ASSERT_TRUE(s().wait_for(
        "document.querySelectorAll('[role=tab]').length === 2 && !document.querySelector('.file-bank-panel')", 10s));
    ASSERT_EQ(s().execute(kClickTab, Json::array({0})), Json());
    ASSERT_TRUE(s().wait_for(
        "document.querySelector('.chat-view')?.dataset.conversationId === " + Json(conversation).dump() +
            " && (document.querySelector('.file-bank-summary')?.innerText ?? '').includes('3 file(s) ready')",
        10s))
        << s().execute("return document.body.innerText;").dump();
}

}  // namespace
}  // namespace ondrel::testing
