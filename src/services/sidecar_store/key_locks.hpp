#pragma once
// Per-key locks of the sidecar store: the writer and the pruning change one content's files only
// while they hold that content's lock. Waiters are admitted in the order in which they began to wait.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ondrel::sidecar {

// A first-come-first-served lock that guards no data.
class KeyLock {
public:
    void lock();
    void unlock();
    // Holders and waiters so far, counting from the lock's creation.
    std::uint64_t tickets_issued();

private:
    std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t now_serving_ = 0;
};

class KeyLockTable {
public:
    // A reference to the key's lock, created when the table has none; does not wait for the lock.
    std::shared_ptr<KeyLock> acquire(std::string_view key);
    // Drops the key's entry when only the table still refers to its lock.
    void release(std::string_view key);
    bool contains(std::string_view key) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<KeyLock>> locks_;
};

// Holds one key's lock for a scope and gives the table its entry back afterwards.
class KeyLockGuard {
public:
    KeyLockGuard(KeyLockTable& table, std::string store_key);
    ~KeyLockGuard();
    KeyLockGuard(const KeyLockGuard&) = delete;
    KeyLockGuard& operator=(const KeyLockGuard&) = delete;

private:
    KeyLockTable& table_;
    std::string key_;
    std::shared_ptr<KeyLock> lock_;
};

}  // namespace ondrel::sidecar
