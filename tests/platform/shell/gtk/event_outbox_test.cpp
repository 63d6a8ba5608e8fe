// Native events on their way to the pages: a burst posted before the main thread turns reaches the page
// in batches of many records each, every record in the order posted; each batch is one JSON array within its
// size; a record posted while a batch is delivered goes out in the next one; one batch is with the pages at a
// time, the next going once they took it or once the bound has passed.

#include <gtest/gtest.h>

#include <glib.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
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

// The records of every batch, each batch read as the page reads it: one JSON array.
std::vector<std::string> records_of(const std::vector<std::string>& batches) {
    std::vector<std::string> records;
    for (const std::string& batch : batches) {
        const auto array = nlohmann::ordered_json::parse(batch, nullptr, false);
        EXPECT_TRUE(array.is_array()) << batch.substr(0, 200);
        if (!array.is_array()) continue;
        for (const auto& record : array) records.push_back(record.dump());
    }
    return records;
}

// Bounds that pass only when a test says.
struct ManualBounds {
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> armed;
    EventOutbox::After after() {
        return [this](std::chrono::milliseconds delay, std::function<void()> fire) {
            armed.emplace_back(delay, std::move(fire));
        };
    }
};

// Pages that take each batch as soon as it is handed to them.
EventOutbox::Deliver taking_into(std::vector<std::string>& batches) {
    return [&batches](const std::string& batch, const std::function<void()>& taken) {
        batches.push_back(batch);
        taken();
    };
}

std::string record(int i, std::size_t padding = 0) {
    return R"(["step",{"stepIndex":)" + std::to_string(i) + R"(,"pad":")" + std::string(padding, 'x') + "\"}]";
}

TEST(EventOutbox, ABurstReachesThePageInAFewBatchesInTheOrderPosted) {
    mark_main_thread();
    std::vector<std::string> batches;
    ManualBounds bounds;
    EventOutbox outbox(taking_into(batches), bounds.after());
    constexpr int kEvents = 10000;
    std::thread run([&] {
        for (int i = 0; i < kEvents; ++i) outbox.post(record(i));
    });
    run.join();
    ASSERT_TRUE(turn_until([&] { return records_of(batches).size() == kEvents; })) << batches.size();
    EXPECT_EQ(batches.size(), kEvents / EventOutbox::kBatchEvents);
    const std::vector<std::string> records = records_of(batches);
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kEvents));
    for (int i = 0; i < kEvents; ++i) ASSERT_EQ(records[static_cast<std::size_t>(i)], record(i));
}

TEST(EventOutbox, BatchesStayWithinTheirSizeAndLoseNothing) {
    mark_main_thread();
    std::vector<std::string> batches;
    ManualBounds bounds;
    EventOutbox outbox(taking_into(batches), bounds.after());
    // 300 records of 10 KB, and one record larger than a batch, which goes alone.
    for (int i = 0; i < 300; ++i) outbox.post(record(i, 10'000));
    outbox.post(record(300, EventOutbox::kBatchBytes * 2));
    ASSERT_TRUE(turn_until([&] { return records_of(batches).size() == 301; })) << batches.size();
    EXPECT_GE(batches.size(), 4u);
    for (std::size_t i = 0; i + 1 < batches.size(); ++i) EXPECT_LE(batches[i].size(), EventOutbox::kBatchBytes);
    EXPECT_EQ(batches.back(), "[" + record(300, EventOutbox::kBatchBytes * 2) + "]");
    const std::vector<std::string> records = records_of(batches);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(records[static_cast<std::size_t>(i)], record(i, 10'000));
}

TEST(EventOutbox, ARecordPostedWhileABatchIsDeliveredGoesInTheNext) {
    mark_main_thread();
    std::vector<std::string> batches;
    EventOutbox* self = nullptr;
    ManualBounds bounds;
    EventOutbox outbox(
        [&](const std::string& batch, const std::function<void()>& taken) {
            batches.push_back(batch);
            if (batches.size() == 1) self->post(record(2));
            taken();
        },
        bounds.after());
    self = &outbox;
    outbox.post(record(0));
    outbox.post(record(1));
    ASSERT_TRUE(turn_until([&] { return batches.size() == 2; }));
    EXPECT_EQ(batches[0], "[" + record(0) + "," + record(1) + "]");
    EXPECT_EQ(batches[1], "[" + record(2) + "]");
}

TEST(EventOutbox, OneBatchIsWithThePagesAtATimeAndTheRestWaitsUntilTaken) {
    mark_main_thread();
    std::vector<std::string> batches;
    std::vector<std::function<void()>> answers;
    ManualBounds bounds;
    EventOutbox outbox(
        [&](const std::string& batch, std::function<void()> taken) {
            batches.push_back(batch);
            answers.push_back(std::move(taken));
        },
        bounds.after());
    const int events = static_cast<int>(EventOutbox::kBatchEvents) * 2 + 1;
    for (int i = 0; i < events; ++i) outbox.post(record(i));
    // However often the loop turns, the pages have the first batch alone until they answer.
    for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(records_of(batches).size(), EventOutbox::kBatchEvents);
    answers[0]();
    ASSERT_TRUE(turn_until([&] { return batches.size() == 2; }));
    // A second answer for a batch already taken lets nothing more through.
    answers[0]();
    for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
    ASSERT_EQ(batches.size(), 2u);
    // A record posted while a batch is out joins the waiting ones.
    outbox.post(record(events));
    answers[1]();
    ASSERT_TRUE(turn_until([&] { return batches.size() == 3; }));
    const std::vector<std::string> records = records_of(batches);
    ASSERT_EQ(records.size(), static_cast<std::size_t>(events + 1));
    for (int i = 0; i <= events; ++i) ASSERT_EQ(records[static_cast<std::size_t>(i)], record(i));
    answers[2]();
    for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(batches.size(), 3u);
}

TEST(EventOutbox, ABatchThePagesDoNotAnswerIsFollowedOnceItsBoundHasPassed) {
    mark_main_thread();
    std::vector<std::string> batches;
    std::vector<std::function<void()>> answers;
    ManualBounds bounds;
    EventOutbox outbox(
        [&](const std::string& batch, std::function<void()> taken) {
            batches.push_back(batch);
            answers.push_back(std::move(taken));
        },
        bounds.after());
    for (int i = 0; i < 3; ++i) {
        outbox.post(record(i));
        ASSERT_TRUE(turn_until([&] { return batches.size() == static_cast<std::size_t>(i + 1); }));
        ASSERT_EQ(bounds.armed.size(), static_cast<std::size_t>(i + 1));
        EXPECT_EQ(bounds.armed.back().first, EventOutbox::kTakenBound);
        if (i < 2) bounds.armed.back().second();
    }
    // Late answers and bounds of earlier batches do not release the batch now out.
    outbox.post(record(3));
    answers[0]();
    bounds.armed[1].second();
    for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
    ASSERT_EQ(batches.size(), 3u);
    answers[2]();
    ASSERT_TRUE(turn_until([&] { return batches.size() == 4; }));
    EXPECT_EQ(batches[3], "[" + record(3) + "]");
}

TEST(EventOutbox, AnswersAndBoundsThatComeAfterTheOutboxIsGoneDoNothing) {
    mark_main_thread();
    std::vector<std::function<void()>> answers;
    ManualBounds bounds;
    {
        EventOutbox outbox(
            [&](const std::string&, std::function<void()> taken) { answers.push_back(std::move(taken)); },
            bounds.after());
        outbox.post(record(0));
        ASSERT_TRUE(turn_until([&] { return answers.size() == 1; }));
        outbox.post(record(1));
    }
    answers[0]();
    bounds.armed[0].second();
    for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(answers.size(), 1u);
}

}  // namespace
}  // namespace ondrel::gtk
