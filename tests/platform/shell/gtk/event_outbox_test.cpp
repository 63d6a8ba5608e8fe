// Native events on their way to the pages: a burst posted before the main thread turns reaches the page
// in scripts of many calls each, every call in the order posted; scripts stay within their size; a call posted while a
// script is delivered goes out in the next one.

#include <gtest/gtest.h>

#include <glib.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/shell/gtk/event_outbox.hpp"
#include "platform/shell/gtk/main_thread.hpp"

namespace ondrel::gtk {
namespace {

template <class Done>
bool turn_until(Done done) {
    for (int i = 0; i < 100000 && !done(); ++i) g_main_context_iteration(nullptr, FALSE);
    return done();
}

std::vector<std::string> calls_of(const std::vector<std::string>& scripts) {
    std::vector<std::string> calls;
    for (const std::string& script : scripts) {
        std::size_t start = 0;
        for (std::size_t end; (end = script.find(";\n", start)) != std::string::npos; start = end + 2)
            calls.push_back(script.substr(start, end - start));
        calls.push_back(script.substr(start));
    }
    return calls;
}

std::string call(int i, std::size_t padding = 0) {
    return "window.__ONDREL_EVENT__&&window.__ONDREL_EVENT__(\"step\",{\"stepIndex\":" + std::to_string(i) +
           ",\"pad\":\"" + std::string(padding, 'x') + "\"})";
}

TEST(EventOutbox, ABurstReachesThePageInAFewScriptsInTheOrderPosted) {
    mark_main_thread();
    std::vector<std::string> scripts;
    EventOutbox outbox([&](const std::string& script) { scripts.push_back(script); });
    constexpr int kEvents = 10000;
    std::thread run([&] {
        for (int i = 0; i < kEvents; ++i) outbox.post(call(i));
    });
    run.join();
    ASSERT_TRUE(turn_until([&] { return calls_of(scripts).size() == kEvents; })) << scripts.size();
    EXPECT_EQ(scripts.size(), kEvents / EventOutbox::kScriptCalls);
    const std::vector<std::string> calls = calls_of(scripts);
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(kEvents));
    for (int i = 0; i < kEvents; ++i) ASSERT_EQ(calls[static_cast<std::size_t>(i)], call(i));
}

TEST(EventOutbox, ScriptsStayWithinTheirSizeAndLoseNothing) {
    mark_main_thread();
    std::vector<std::string> scripts;
    EventOutbox outbox([&](const std::string& script) { scripts.push_back(script); });
    // 300 calls of 10 KB, and one call larger than a script, which goes alone.
    for (int i = 0; i < 300; ++i) outbox.post(call(i, 10'000));
    outbox.post(call(300, EventOutbox::kScriptBytes * 2));
    ASSERT_TRUE(turn_until([&] { return calls_of(scripts).size() == 301; })) << scripts.size();
    EXPECT_GE(scripts.size(), 4u);
    for (std::size_t i = 0; i + 1 < scripts.size(); ++i) EXPECT_LE(scripts[i].size(), EventOutbox::kScriptBytes);
    EXPECT_EQ(scripts.back(), call(300, EventOutbox::kScriptBytes * 2));
    const std::vector<std::string> calls = calls_of(scripts);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(calls[static_cast<std::size_t>(i)], call(i, 10'000));
}

TEST(EventOutbox, ACallPostedWhileAScriptIsDeliveredGoesInTheNext) {
    mark_main_thread();
    std::vector<std::string> scripts;
    EventOutbox* self = nullptr;
    EventOutbox outbox([&](const std::string& script) {
        scripts.push_back(script);
        if (scripts.size() == 1) self->post(call(2));
    });
    self = &outbox;
    outbox.post(call(0));
    outbox.post(call(1));
    ASSERT_TRUE(turn_until([&] { return scripts.size() == 2; }));
    EXPECT_EQ(scripts[0], call(0) + ";\n" + call(1));
    EXPECT_EQ(scripts[1], call(2));
}

}  // namespace
}  // namespace ondrel::gtk
