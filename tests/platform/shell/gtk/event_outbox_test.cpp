// Native events on their way to the pages: a burst posted before the main thread turns reaches the page
// in batches of many records each, every record in the order posted; each batch is one JSON array within its
// size; a record posted while a batch is delivered goes out in the next one.

#include <gtest/gtest.h>

#include <glib.h>

#include <nlohmann/json.hpp>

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

std::string record(int i, std::size_t padding = 0) {
    return R"(["step",{"stepIndex":)" + std::to_string(i) + R"(,"pad":")" + std::string(padding, 'x') + "\"}]";
}

TEST(EventOutbox, ABurstReachesThePageInAFewBatchesInTheOrderPosted) {
    mark_main_thread();
    std::vector<std::string> batches;
    EventOutbox outbox([&](const std::string& batch) { batches.push_back(batch); });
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
    EventOutbox outbox([&](const std::string& batch) { batches.push_back(batch); });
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
    EventOutbox outbox([&](const std::string& batch) {
        batches.push_back(batch);
        if (batches.size() == 1) self->post(record(2));
    });
    self = &outbox;
    outbox.post(record(0));
    outbox.post(record(1));
    ASSERT_TRUE(turn_until([&] { return batches.size() == 2; }));
    EXPECT_EQ(batches[0], "[" + record(0) + "," + record(1) + "]");
    EXPECT_EQ(batches[1], "[" + record(2) + "]");
}

}  // namespace
}  // namespace ondrel::gtk
