/*
 * Gives each normalised store key its own lock, served in order of arrival. KeyLockGuard fetches
 * the lock from the table, waits for its turn and on destruction lets the table forget a lock
 * nobody else holds.
 */
#include "services/sidecar_store/key_locks.hpp"

#include "services/sidecar_store/paths.hpp"

namespace ondrel::sidecar {

void KeyLock::lock() {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    turn_.wait(lock, [&] { return now_serving_ == ticket; });
}

void KeyLock::unlock() {
    {
        std::lock_guard lock(mutex_);
        ++now_serving_;
    }
    // Each waiter looks for its own ticket, so waking just one could wake the wrong thread and
    // leave the next in line asleep.
    turn_.notify_all();
}

std::uint64_t KeyLock::tickets_issued() {
    std::lock_guard lock(mutex_);
    return next_ticket_;
}

std::shared_ptr<KeyLock> KeyLockTable::acquire(std::string_view key) {
    const std::string store_key = normalize_store_key(key);
    std::lock_guard lock(mutex_);
    auto& slot = locks_[store_key];
    if (!slot) slot = std::make_shared<KeyLock>();
    return slot;
}

void KeyLockTable::release(std::string_view key) {
    const std::string store_key = normalize_store_key(key);
    std::lock_guard lock(mutex_);
    const auto it = locks_.find(store_key);
    // A count of 1 means that only the table still owns the lock. New owners come through acquire
    // under the same mutex, so none can appear before the erase.
    if (it != locks_.end() && it->second.use_count() == 1) locks_.erase(it);
}

bool KeyLockTable::contains(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return locks_.contains(normalize_store_key(key));
}

KeyLockGuard::KeyLockGuard(KeyLockTable& table, std::string store_key)
    : table_(table), key_(std::move(store_key)), lock_(table_.acquire(key_)) {
    lock_->lock();
}

KeyLockGuard::~KeyLockGuard() {
    lock_->unlock();
    // Dropped before release, or the guard's own reference would keep the entry in the table.
    lock_.reset();
    table_.release(key_);
}

}  // namespace ondrel::sidecar
