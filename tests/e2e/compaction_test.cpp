// A long conversation in the real window against the stand-in's scripted model with a small model
// window, in strict mode (a history a provider would refuse fails the request): before the third message
// the older part, a tool turn included, is summarised through the proxy, the transcript shows the
// checkpoint notice, and the message goes out after the checkpoint and gets its answer.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>
#include <thread>

#include "support/chat_scripts.hpp"
#include "support/window_test.hpp"

namespace ondrel::testing {
namespace {

using namespace std::chrono_literals;

class CompactionTest : public WindowTest {
protected:
    // Strict mode: a history a provider would refuse fails the request instead of passing unnoticed.
    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(backend().control("POST", "model/strict", {{"strict", true}}), nlohmann::json({{"strict", true}}));
    }

    void send_and_wait(const std::string& text, const std::string& answer) {
        ASSERT_EQ(s().execute(kTypeInChat, Json::array({text, true})), Json());
        ASSERT_TRUE(s().wait_for("[...document.querySelectorAll('.chat-message-assistant')].some((m) => m.innerText.includes(" +
                                     Json(answer).dump() + ")) && !!document.querySelector('.chat-send')",
                                 60s))
            << body_text();
    }
};

TEST_F(CompactionTest, ALongConversationIsSummarisedBeforeTheNextMessageAndGoesOn) {
    backend().control("POST", "model/registry",
                      {{"rows", Json::array({{{"display_id", "small-window"}, {"model_id", "claude-sonnet-4-6"}, {"label", "Small window"},
                                              {"context_window", 30000}, {"max_output_tokens", 4000}, {"is_default", true},
                                              {"display_order", 5}}})}});
    sign_in_as_demo("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')");
    // The user picks the small model in the chat's model list once the registry lists it.
    constexpr const char* kPickModel = R"JS(
        const select = [...document.querySelectorAll('.chat-view select')].find((s) => [...s.options].some((o) => o.value === 'small-window'));
        if (!select) return false;
        const setValue = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
        setValue.call(select, 'small-window');
        select.dispatchEvent(new Event('change', {bubbles: true}));
        return select.selectedOptions[0]?.textContent === 'Small window';
    )JS";
    bool picked = false;
    for (int i = 0; i < 60 && !picked; ++i) {
        picked = s().execute(kPickModel).get<bool>();
        if (!picked) std::this_thread::sleep_for(500ms);
    }
    ASSERT_TRUE(picked) << s().execute("return document.querySelector('.chat-view')?.innerHTML.slice(0, 3000);").dump();
    const std::string conversation =
        s().execute("return document.querySelector('.chat-view')?.dataset.conversationId ?? '';").get<std::string>();
    ASSERT_EQ(conversation.size(), 36u);

    const std::string checkpoint = "## Goal\nSort the Reyes 2024 folder";
    backend().control("POST", "model/scripts",
                      {{"conversationId", conversation},
                       {"scripts", Json::array({{{"toolCalls", Json::array({{{"id", "toolu_find_1"}, {"name", "search_files"},
                                                                             {"arguments", {{"query", "Reyes"}}}}})}},
                                                {{"text", "First answer."}}, {{"text", "Second answer."}}, {{"text", checkpoint}},
                                                {{"text", "Third answer."}}})}});
    send_and_wait("Sort the Reyes 2024 folder", "First answer.");
    send_and_wait("Here is the client's letter: " + std::string(90000, 'w'), "Second answer.");
    send_and_wait("Now rename the W-2s", "Third answer.");

    nlohmann::json mine = nlohmann::json::array();
    for (const auto& r : backend().control("GET", "model/requests")) {
        if (r.value("conversationId", Json()) == conversation) mine.push_back(r);
    }
    ASSERT_EQ(mine.size(), 5u) << mine.dump().substr(0, 2000);
    for (const auto& r : mine) EXPECT_EQ(r["answered"], "script") << r.dump().substr(0, 2000);
    const nlohmann::json& summary = mine[3]["body"];
    EXPECT_TRUE(summary["context"]["systemPrompt"].get<std::string>().starts_with("You are a context summarization assistant."));
    ASSERT_TRUE(summary["options"]["maxTokens"].is_number_integer()) << summary["options"].dump();
    EXPECT_LE(summary["options"]["maxTokens"].get<int>(), 13107);
    EXPECT_NE(summary["context"]["messages"][0]["content"][0]["text"].get<std::string>().find("[User]: Sort the Reyes 2024 folder"),
              std::string::npos);
    EXPECT_NE(summary["context"]["messages"][0]["content"][0]["text"].get<std::string>().find("[Assistant tool calls]: search_files(query=\"Reyes\")"),
              std::string::npos);
    // The tool turn went into the checkpoint whole: no result is left without its call.
    const nlohmann::json& next = mine[4]["body"]["context"]["messages"];
    std::vector<std::string> roles;
    for (const auto& m : next) roles.push_back(m["role"]);
    ASSERT_EQ(roles, (std::vector<std::string>{"user", "user", "assistant", "user"})) << next.dump().substr(0, 2000);
    EXPECT_NE(next[0]["content"][0]["text"].get<std::string>().find("<summary>\n" + checkpoint), std::string::npos);
    EXPECT_EQ(next.back()["content"][0]["text"], "Now rename the W-2s");

    EXPECT_TRUE(s().wait_for("document.body.innerText.includes('Earlier conversation summarized')", 10s)) << body_text();
    screenshot("e2e-chat-compacted.png");
}

}  // namespace
}  // namespace ondrel::testing
