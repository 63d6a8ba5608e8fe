/*
 * Checks the table that hands out one shared lock per key, and the guard that holds such a lock
 * for a scope. Looking a lock up does not wait, while building a guard does, and guards on one key
 * get in by ticket order. An entry leaves the table through release, once no one else holds a
 * reference to its lock.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "services/sidecar_store/key_locks.hpp"

namespace ondrel::sidecar {
namespace {

using namespace std::chrono_literals;

TEST(KeyLocks, SameKeySameLockAcrossSlashForms) {
    KeyLockTable table;
    const auto a = table.acquire("a\\b");
    const auto b = table.acquire("a/b");
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), table.acquire("c").get());
}

TEST(KeyLocks, ReleaseKeepsTheEntryWhileSomeoneHoldsIt) {
    KeyLockTable table;
    auto mine = table.acquire("k");
    table.release("k");
    EXPECT_TRUE(table.contains("k"));
    mine.reset();
    table.release("k");
    EXPECT_FALSE(table.contains("k"));
    table.release("never-acquired");
    EXPECT_FALSE(table.contains("never-acquired"));
}

TEST(KeyLocks, WaitersAreAdmittedInArrivalOrder) {
    KeyLockTable table;
    std::vector<int> order;
    std::mutex order_mutex;
    std::optional<KeyLockGuard> first;
    first.emplace(table, "k");
    // Returns at once although the guard above holds "k". This reference serves to read the ticket
    // counter: the guard took ticket 1, so waiter 0 is queued when the count reaches 2.
    const auto key_lock = table.acquire("k");
    std::vector<std::thread> waiters;
    for (int i = 0; i < 5; ++i) {
        waiters.emplace_back([&, i] {
            KeyLockGuard guard(table, "k");
            std::lock_guard lock(order_mutex);
            order.push_back(i);
        });
        // Waiter i has taken its ticket before the next one starts.
        while (key_lock->tickets_issued() < static_cast<std::uint64_t>(i) + 2) std::this_thread::sleep_for(1ms);
    }
    {
        std::lock_guard lock(order_mutex);
        EXPECT_TRUE(order.empty());
    }
    first.reset();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(table.contains("k"));  // this test still holds a reference
    table.release("k");
    EXPECT_TRUE(table.contains("k"));
}

TEST(KeyLocks, DifferentKeysDoNotWait) {
    KeyLockTable table;
    KeyLockGuard held(table, "a");
    std::atomic<bool> done{false};
    std::thread other([&] {
        KeyLockGuard guard(table, "b");
        done = true;
    });
    // If "b" waited for "a", this join would hang instead of failing an expectation.
    other.join();
    EXPECT_TRUE(done.load());
}

}  // namespace
}  // namespace ondrel::sidecar
