/*
 * Guards the listener table and the store catalogue with a mutex each, so concurrent callers can
 * share them.
 */
#include "app/shell_services/shell_service_state.hpp"

namespace ondrel {

std::uint64_t EventListeners::add(std::string window, std::string event) {
    std::lock_guard lock(mutex_);
    const auto id = next_++;
    listeners_.emplace(id, Listener{std::move(window), std::move(event)});
    return id;
}

bool EventListeners::remove(std::string_view window, std::uint64_t id) {
    std::lock_guard lock(mutex_);
    const auto it = listeners_.find(id);
    // An id held by another window is refused like an unknown one, so the listener stays.
    if (it == listeners_.end() || it->second.window != window) return false;
    listeners_.erase(it);
    return true;
}

std::set<std::string> EventListeners::windows_listening(std::string_view event) const {
    std::lock_guard lock(mutex_);
    std::set<std::string> out;
    for (const auto& [id, l] : listeners_) {
        if (l.event == event) out.insert(l.window);
    }
    return out;
}

kv_store::KvStoreCatalogue& ShellServiceState::stores(const std::filesystem::path& data_dir) {
    std::lock_guard lock(stores_mutex_);
    // Only the first call's data_dir counts; later calls get the same catalogue whatever folder
    // they pass.
    if (!stores_) stores_ = std::make_unique<kv_store::KvStoreCatalogue>(data_dir);
    return *stores_;
}

}  // namespace ondrel
