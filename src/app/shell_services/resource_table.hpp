#pragma once
// Handles a page holds on native objects (open stores, offered updates, export windows), by number.
// A handle belongs to the window that made it; closing it releases the object.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel {

class Resource {
public:
    virtual ~Resource() = default;
    // Called once when the handle is closed.
    virtual void close() {}
};

class ResourceTable {
public:
    using Rid = std::uint32_t;

    Rid add(std::string owner, std::shared_ptr<Resource> resource);

    // Null when the handle is unknown, owned by another window, or of another type.
    template <class T>
    std::shared_ptr<T> get(std::string_view owner, Rid rid) const {
        return std::dynamic_pointer_cast<T>(find(owner, rid));
    }

    // False when the handle is unknown or owned by another window.
    bool close(std::string_view owner, Rid rid);
    // Every handle of that type, across windows.
    template <class T>
    std::vector<std::shared_ptr<T>> all() const {
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<T>> out;
        for (const auto& [rid, slot] : slots_) {
            if (auto t = std::dynamic_pointer_cast<T>(slot.resource)) out.push_back(std::move(t));
        }
        return out;
    }

private:
    struct Slot {
        std::string owner;
        std::shared_ptr<Resource> resource;
    };
    std::shared_ptr<Resource> find(std::string_view owner, Rid rid) const;

    mutable std::mutex mutex_;
    Rid next_ = 1;
    std::map<Rid, Slot> slots_;
};

}  // namespace ondrel
