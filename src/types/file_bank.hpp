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
