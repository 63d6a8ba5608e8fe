#pragma once
// Shared cancel flags of running uploads, by cancel key.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ondrel {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

class UploadCancelRegistry {
public:
    // The flag of `key`, created unset when the key is new.
    CancelFlag flag_for(const std::string& key) {
        std::lock_guard lock(mutex_);
        auto& slot = flags_[key];
        if (!slot) slot = std::make_shared<std::atomic<bool>>(false);
        return slot;
    }
    // A new unset flag for an upload run, replacing any earlier entry of the key (whose run keeps its flag).
    CancelFlag register_upload(const std::string& key) {
        auto flag = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard lock(mutex_);
        flags_[key] = flag;
        return flag;
    }
    // Removes the key's entry only while it still holds this run's flag, so a run that ends never
    // unregisters another run that took the same key after it.
    void unregister_upload(const std::string& key, const CancelFlag& flag) {
        std::lock_guard lock(mutex_);
        const auto it = flags_.find(key);
        if (it != flags_.end() && it->second == flag) flags_.erase(it);
    }
    // Sets the flag of `key` if it exists; false when the key is unknown.
    bool cancel(const std::string& key) {
        std::lock_guard lock(mutex_);
        const auto it = flags_.find(key);
        if (it == flags_.end()) return false;
        it->second->store(true);
        return true;
    }
    void remove(const std::string& key) {
        std::lock_guard lock(mutex_);
        flags_.erase(key);
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, CancelFlag> flags_;
};

}  // namespace ondrel
