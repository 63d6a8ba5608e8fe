// Work posted to the event loop: everything runs, in the order posted, also when it was posted from
// inside posted work or while a loop nested in posted work (a modal dialog) is running.

#include <gtest/gtest.h>

#include <glib.h>

#include <thread>
#include <vector>

#include "platform/shell/gtk/main_thread.hpp"

namespace ondrel::gtk {
namespace {

// Turns the default context until `done` holds; bounded by a number of turns, not by time.
template <class Done>
bool turn_until(Done done) {
    for (int i = 0; i < 100000 && !done(); ++i) g_main_context_iteration(nullptr, FALSE);
    return done();
}

TEST(PostToMain, EverythingRunsInTheOrderPosted) {
    mark_main_thread();
    std::vector<int> ran;
    constexpr int kPosts = 2000;
    std::thread worker([&] {
        for (int i = 0; i < kPosts; ++i) post_to_main([&ran, i] { ran.push_back(i); });
    });
    worker.join();
    // Posted from inside posted work: runs after what was already queued, never inline.
    post_to_main([&] {
        post_to_main([&] { ran.push_back(-1); });
        ran.push_back(kPosts);
    });
    ASSERT_TRUE(turn_until([&] { return ran.size() == kPosts + 2; })) << ran.size() << " of " << kPosts + 2;
    for (int i = 0; i <= kPosts; ++i) ASSERT_EQ(ran[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(ran.back(), -1);
}

TEST(PostToMain, ALoopNestedInPostedWorkRunsWhatIsPostedMeanwhile) {
    mark_main_thread();
    std::vector<std::string> ran;
    bool answered = false;
    post_to_main([&] {
        ran.push_back("dialog opened");
        // What a modal dialog does: turn the loop until its answer, which comes through a later post.
        std::thread answer([&] { post_to_main([&] { ran.push_back("answer"), answered = true; }); });
        answer.join();
        EXPECT_TRUE(turn_until([&] { return answered; }));
        ran.push_back("dialog closed");
    });
    post_to_main([&] { ran.push_back("queued before the answer"); });
    ASSERT_TRUE(turn_until([&] { return ran.size() == 4; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"dialog opened", "queued before the answer", "answer", "dialog closed"}));
}

}  // namespace
}  // namespace ondrel::gtk
