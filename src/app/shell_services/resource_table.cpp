/*
 * Hands out numbered handles to shared objects and lets only the owner named at creation find or
 * close them. One mutex guards the numbering and the slots.
 */
#include "app/shell_services/resource_table.hpp"

namespace ondrel {

ResourceTable::Rid ResourceTable::add(std::string owner, std::shared_ptr<Resource> resource) {
    std::lock_guard lock(mutex_);
    const Rid rid = next_++;
    slots_.emplace(rid, Slot{std::move(owner), std::move(resource)});
    return rid;
}

std::shared_ptr<Resource> ResourceTable::find(std::string_view owner, Rid rid) const {
    std::lock_guard lock(mutex_);
    const auto it = slots_.find(rid);
    // An unknown number and another owner's handle look the same to the caller.
    if (it == slots_.end() || it->second.owner != owner) return nullptr;
    return it->second.resource;
}

bool ResourceTable::close(std::string_view owner, Rid rid) {
    std::shared_ptr<Resource> resource;
    {
        std::lock_guard lock(mutex_);
        const auto it = slots_.find(rid);
        if (it == slots_.end() || it->second.owner != owner) return false;
        resource = std::move(it->second.resource);
        slots_.erase(it);
    }
    // Runs after the lock is released, so a close() that calls back into this table does not
    // deadlock.
    resource->close();
    return true;
}

}  // namespace ondrel
